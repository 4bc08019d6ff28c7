#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An archive's entries as Python's zipfile reads them, each with its content extracted: the
// independent reader that tells whether what a writer wrote is what it meant to write.
namespace ZipReadBack {

struct Entry
{
    QByteArray name; // the stored bytes, whether or not the UTF-8 flag is set
    bool utf8Flag = false;
    bool dataDescriptor = false;
    int method = 0;
    quint32 crc = 0;
    qint64 compressedSize = 0;
    QByteArray content;
};

// The entries in directory order; an empty list and an error text when zipfile cannot read
// the archive or an entry (a wrong CRC among them). password: for encrypted entries.
QList<Entry> withPython(const QString &zipPath, QString *error, const QByteArray &password = {});

} // namespace ZipReadBack
