#pragma once

#include "core/util/PackwartError.h"

#include <QString>

// The errors of writing the program's own files (job files, the last-backup register).
PackwartError fileCreateError(const QString &path, const QString &reason);
PackwartError streamWriteError(const QString &reason = {});

// Writes the bytes to the path so that the file on disk is at every moment either the old one or
// the complete new one. Throws FileCreateError or StreamWriteError.
void writeFileAtomically(const QString &path, const QByteArray &bytes);
