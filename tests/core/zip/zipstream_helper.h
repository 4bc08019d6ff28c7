#pragma once

#include "core/zip/ZipStreamWriter.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Archives written with the streaming writer the way the program writes them, and the peer
// tools' verdict on them.
namespace ZipStreamFixture {

// Writes an archive through the atomic file: build() adds the entries; the archive replaces the
// target only when build() and finish() succeed. errno of a failure goes to *error.
bool writeAtomically(const QString &zipPath, const std::function<bool(ZipStreamWriter &)> &build,
                     int *error = nullptr);

// What "unzip -t" and "7z t" find wrong with an archive; empty when both pass. Names are not
// compared here (zipfile gives back their bytes also where they are no UTF-8: ZipReadBack).
QString peersProblem(const QString &zipPath, const QByteArray &password = {});

} // namespace ZipStreamFixture
