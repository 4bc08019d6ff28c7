#pragma once

#include "core/contents/TZipEntry.h"

#include <QStringList>

#include <memory>
#include <vector>

// Directory entries as a listing makes them, from stored names such as "Daten/a.txt".
std::vector<std::unique_ptr<TZipEntry>> zipEntriesOf(const QStringList &storedNames);
