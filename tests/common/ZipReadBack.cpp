#include "common/ZipReadBack.h"

#include <QProcess>

namespace ZipReadBack {

namespace {

// One line per entry: flags, method, CRC, compressed size, name and content in hex. A name
// without the UTF-8 flag is decoded as code page 437, which maps every byte, so encoding it
// again gives the stored bytes.
const char *Script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None
    for i in z.infolist():
        raw = i.orig_filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')
        data = z.read(i, pwd)
        print(i.flag_bits, i.compress_type, i.CRC, i.compress_size, raw.hex(), data.hex())
)";

} // namespace

QList<Entry> withPython(const QString &zipPath, QString *error, const QByteArray &password)
{
    QStringList arguments{QStringLiteral("-c"), QString::fromUtf8(Script), zipPath};
    if (!password.isEmpty())
        arguments.append(QString::fromUtf8(password));
    QProcess process;
    process.start(QStringLiteral("python3"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = QStringLiteral("zipfile failed: ") +
                 QString::fromUtf8(process.readAllStandardError().right(2000));
        return {};
    }
    QList<Entry> entries;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        Entry entry;
        const int flags = fields[0].toInt();
        entry.utf8Flag = flags & 0x800;
        entry.dataDescriptor = flags & 0x8;
        entry.method = fields[1].toInt();
        entry.crc = fields[2].toUInt();
        entry.compressedSize = fields[3].toLongLong();
        entry.name = QByteArray::fromHex(fields[4]);
        entry.content = QByteArray::fromHex(fields.value(5));
        entries.append(entry);
    }
    error->clear();
    return entries;
}

} // namespace ZipReadBack
