#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class QFile;

// One central directory record as stored. The fields are ordered by size, so that a directory of
// a million entries holds no padding.
struct CentralRecord
{
    quint64 localHeaderOffset = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    qsizetype recordOffset = 0; // of the record, into the directory
    qsizetype nameOffset = 0;   // into the bytes rawName() reads
    qint64 unixTime = 0;        // with hasUnixTime
    quint32 crc = 0;
    quint32 externalAttributes = 0;
    quint16 flags = 0;
    quint16 method = 0; // the real method also for AES entries (stored as 99)
    quint16 nameLength = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    // 2 (AE-2): no CRC stored, the authentication code guards the data
    quint16 aesVendorVersion = 0;
    quint8 madeByHost = 0;            // UnixHost, 0 = DOS, ...
    bool hasUnixTime = false;         // extended timestamp extra field with a modification time
    quint8 aesStrength = 0;           // 1, 2, 3: AES-128, -192, -256
    bool hasUnicodePathExtra = false; // Info-ZIP's UTF-8 name extra field

    static constexpr quint8 UnixHost = 3;

    bool isEncrypted() const { return flags & 0x0001; }
    // The Unix file mode (type and permissions) of an entry made on Unix; 0 for other hosts,
    // whose attributes mean something else.
    quint32 unixMode() const { return madeByHost == UnixHost ? externalAttributes >> 16 : 0; }
    bool isLink() const { return (unixMode() & 0170000) == 0120000; }
    bool isUtf8() const { return flags & 0x0800; }
};

// Our own reading of an archive's end records and central directory. It serves two ends:
// the safety checks libzip leaves out (where each entry's data lies, so that overlapping
// entries, a classic zip bomb, and data running into the next entry or the directory are
// refused), and a listing without libzip's zip_open, which costs several times a plain listing
// in large archives (it converts every entry's time through mktime, among other things).
class ZipCentralDirectory
{
public:
    // What a read keeps of the directory's bytes beside the parsed records.
    enum class KeptBytes
    {
        WholeRecords, // every record as stored, for rawRecord()
        // Only the names: the directory is read in pieces, so that listing an archive of a
        // million entries costs the records and their names, not the stored directory as well.
        NamesOnly,
    };

    [[nodiscard]] bool read(QFile &file, KeptBytes kept = KeptBytes::WholeRecords);

    const std::vector<CentralRecord> &records() const { return m_records; }
    // Raw bytes of a record's name.
    QByteArray rawName(const CentralRecord &record) const
    {
        return QByteArray::fromRawData(m_directory.constData() + record.nameOffset,
                                       record.nameLength);
    }
    // The whole central record as stored: fixed fields, name, extra fields and comment; empty
    // after a read that kept only the names.
    QByteArrayView rawRecord(const CentralRecord &record) const;
    // A folder entry: its stored name ends with "/".
    bool isFolder(const CentralRecord &record) const { return rawName(record).endsWith('/'); }
    const QByteArray &rawComment() const { return m_comment; }
    quint64 directoryOffset() const { return m_directoryOffset; }
    // True when the minimal spans (local header, name, data) of two entries overlap or a span
    // reaches into the central directory.
    bool hasOverlappingEntries() const;
    // First byte behind the room entry index may use: the next entry's local header or the
    // central directory.
    quint64 dataLimit(qsizetype index) const { return m_dataLimit[size_t(index)]; }

private:
    bool readEndRecords(QFile &file, quint64 fileSize);
    bool readNamesOnly(QFile &file);
    // Parses the records that lie whole in bytes, which begin at the directory position base;
    // more tells that the directory goes on behind them. The number of bytes parsed, or -1 for
    // a damaged record.
    qint64 parseRecords(QByteArrayView bytes, qint64 base, bool more);
    void computeDataLimits();

    QByteArray m_directory; // the stored directory, or only its names one after the other
    KeptBytes m_kept = KeptBytes::WholeRecords;
    QByteArray m_comment;
    std::vector<CentralRecord> m_records;
    std::vector<quint64> m_dataLimit;
    quint64 m_directoryOffset = 0;
    quint64 m_directorySize = 0;
    quint64 m_entryCount = 0;
    bool m_overlapping = false;
};
