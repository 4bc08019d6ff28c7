#pragma once

#include <QByteArray>

#include <vector>

class QFile;

// The facts of one central directory record that libzip does not hand out.
struct CentralRecord
{
    quint64 localHeaderOffset = 0;
    quint64 compressedSize = 0;
    quint16 nameLength = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint8 madeByHost = 0; // 3 = unix
    quint32 externalAttributes = 0;
    bool hasUnixTime = false; // extended timestamp extra field with a modification time
    qint64 unixTime = 0;
    quint16 aesVendorVersion = 0; // 2 (AE-2): no CRC stored, the authentication code guards the data
};

// Our own reading of an archive's end records and central directory. libzip reads the same
// records for listing and decompression; this one exists for the safety checks libzip leaves
// out: where each entry's data lies, so that overlapping entries (a classic zip bomb) and data
// running into the next entry or the directory are refused, and for the raw DOS time, the
// extended timestamp and the unix mode of each entry.
class ZipCentralDirectory
{
public:
    [[nodiscard]] bool read(QFile &file);

    const std::vector<CentralRecord> &records() const { return m_records; }
    quint64 directoryOffset() const { return m_directoryOffset; }
    // True when the minimal spans (local header, name, data) of two entries overlap or a span
    // reaches into the central directory.
    bool hasOverlappingEntries() const;
    // First byte behind the room entry index may use: the next entry's local header or the
    // central directory.
    quint64 dataLimit(qsizetype index) const { return m_dataLimit[size_t(index)]; }

private:
    bool readEndRecords(QFile &file, quint64 fileSize);
    bool parseRecords(const QByteArray &directory);
    void computeDataLimits();

    std::vector<CentralRecord> m_records;
    std::vector<quint64> m_dataLimit;
    quint64 m_directoryOffset = 0;
    quint64 m_directorySize = 0;
    quint64 m_entryCount = 0;
    bool m_overlapping = false;
};
