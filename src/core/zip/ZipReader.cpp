#include "core/zip/ZipReader.h"

#include "core/util/RegularFile.h"
#include "core/zip/EntryPattern.h"
#include "core/zip/PatchedArchiveSource.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <zip.h>

namespace {

// Hosts whose file systems separate folders with "\": MS-DOS/FAT, OS/2 HPFS, NTFS and VFAT, as
// Info-ZIP's unzip takes them. Everywhere else "\" is a character of a file name.
bool usesBackslashSeparator(quint8 host)
{
    return host == 0 || host == 6 || host == 11 || host == 14;
}
constexpr quint16 AesWithoutCrc = 2;
constexpr qint32 ZstandardMethod = 93; // not named by libzip 1.7

QString methodText(qint32 method)
{
    switch (method) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_SHRINK:
        return QStringLiteral("Shrink");
    case ZIP_CM_REDUCE_1:
    case ZIP_CM_REDUCE_2:
    case ZIP_CM_REDUCE_3:
    case ZIP_CM_REDUCE_4:
        return QStringLiteral("Reduce");
    case ZIP_CM_IMPLODE:
        return QStringLiteral("Implode");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Deflate");
    case ZIP_CM_DEFLATE64:
        return QStringLiteral("Deflate64");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    case ZIP_CM_LZMA:
        return QStringLiteral("LZMA");
    case ZIP_CM_LZMA2:
        return QStringLiteral("LZMA2");
    case ZstandardMethod:
        return QStringLiteral("Zstandard");
    case ZIP_CM_XZ:
        return QStringLiteral("XZ");
    case ZIP_CM_JPEG:
        return QStringLiteral("JPEG");
    case ZIP_CM_WAVPACK:
        return QStringLiteral("WavPack");
    case ZIP_CM_PPMD:
        return QStringLiteral("PPMd");
    default:
        return QStringLiteral("Unk:%1").arg(method, 3, 10, QLatin1Char('0'));
    }
}

// Date and time fields as the listing delivers them: local time, years since 1900.
void setListedTime(ListedEntry &entry, const CentralRecord &record)
{
    if (record.hasUnixTime) {
        struct tm fields
        {
        };
        const time_t seconds = time_t(record.unixTime);
        localtime_r(&seconds, &fields);
        entry.exactTime = record.unixTime;
        entry.hasExactTime = true;
        entry.day = fields.tm_mday;
        entry.month = fields.tm_mon + 1;
        entry.year = fields.tm_year;
        entry.hour = fields.tm_hour;
        entry.minute = fields.tm_min;
        entry.second = fields.tm_sec;
    } else {
        entry.day = record.dosDate & 0x1F;
        entry.month = (record.dosDate >> 5) & 0x0F;
        entry.year = (record.dosDate >> 9) + 80;
        entry.hour = record.dosTime >> 11;
        entry.minute = (record.dosTime >> 5) & 0x3F;
        entry.second = (record.dosTime & 0x1F) * 2;
    }
}

// Text that libzip takes as it is: printable ASCII, tab, CR and LF, or with the UTF-8 flag also
// valid UTF-8 without other control characters (names with other control characters libzip
// refuses or reads as code page 437).
bool isPlainText(const QByteArray &raw, bool utf8Flag)
{
    bool ascii = true;
    for (const char c : raw) {
        const auto b = uchar(c);
        if ((b >= 0x20 && b < 0x80) || b == '\t' || b == '\r' || b == '\n')
            continue;
        if (!utf8Flag || b < 0x20)
            return false;
        ascii = false;
    }
    if (ascii)
        return true;
    // Invalid bytes decode to U+FFFD, which encodes to other bytes. (A stateless decoder would
    // not do: it forgets its errors at the end of the call.)
    return QString::fromUtf8(raw).toUtf8() == raw;
}

constexpr quint16 Utf8Flag = 0x0800;

// libzip refuses the whole archive when a name flagged as UTF-8 holds a byte it does not take as
// UTF-8 text (a control character, an invalid sequence).
bool refusedByLibzip(const CentralRecord &record, const QByteArray &raw)
{
    return record.isUtf8() && !isPlainText(raw, true);
}

} // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::fail(const QString &text)
{
    m_errorText = text;
    close();
    return false;
}

bool ZipReader::open(const QString &archivePath)
{
    close();
    m_path = archivePath;
    m_errorText.clear();
    m_openProblem.clear();
    if (archivePath.isEmpty())
        return fail(QStringLiteral("no archive named"));
    RegularFile archive(archivePath, std::numeric_limits<qint64>::max());
    if (!archive.isOpen()) {
        m_openProblem = archive.reasonText();
        return fail(QStringLiteral("cannot open: ") + m_openProblem);
    }
    if (!m_file.open(archive.takeDescriptor(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return fail(QStringLiteral("cannot open: ") + m_file.errorString());
    if (!m_directory.read(m_file, ZipCentralDirectory::KeptBytes::NamesOnly))
        return fail(QStringLiteral("no zip archive or damaged central directory"));
    if (m_directory.hasOverlappingEntries())
        return fail(QStringLiteral("overlapping entries"));
    if (!listEntries())
        return fail(m_errorText);
    m_commentLength = m_directory.rawComment().size();
    return true;
}

bool ZipReader::openLibzip() const
{
    if (m_archive)
        return true;
    QList<PatchedArchiveSource::Patch> patches;
    for (const CentralRecord &record : m_directory.records()) {
        if (refusedByLibzip(record, m_directory.rawName(record))) {
            const quint16 flags = record.flags & ~quint16(Utf8Flag);
            QByteArray bytes(2, '\0');
            bytes[0] = char(flags & 0xFF);
            bytes[1] = char(flags >> 8);
            patches.append({m_directory.directoryOffset() + quint64(record.recordOffset) +
                                quint64(ZipDirectoryCodec::FlagsOffset),
                            bytes});
        }
    }
    // Through the descriptor already checked, never the name again: what libzip reads is the
    // file this reader listed, whatever has been put under its name since.
    zip_error_t details;
    zip_error_init(&details);
    if (ZipSourceHandle source = PatchedArchiveSource::create(m_file.handle(), patches, &details)) {
        m_archive.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &details));
        if (m_archive)
            (void)source.release(); // the archive owns it now
    }
    if (!m_archive) {
        m_errorText = QString::fromUtf8(zip_error_strerror(&details));
        zip_error_fini(&details);
        return false;
    }
    zip_error_fini(&details);
    if (zip_get_num_entries(m_archive.get(), 0) != qint64(m_directory.records().size())) {
        m_errorText = QStringLiteral("inconsistent central directory");
        m_archive.reset();
        return false;
    }
    return true;
}

void ZipReader::close()
{
    m_archive.reset();
    m_file.close();
    m_directory = ZipCentralDirectory();
    m_plainNames = true;
    m_totalSize = m_totalCompressed = 0;
    m_commentLength = 0;
    m_exactNames.clear();
    m_foldedNames.clear();
    m_rawNames.clear();
}

bool ZipReader::listEntries()
{
    const auto &records = m_directory.records();
    // libzip's name decoding is the one we keep; we take over only the names it leaves as they
    // are, and ask libzip for all names of an archive that has any other.
    m_plainNames = std::all_of(records.cbegin(), records.cend(), [this](const CentralRecord &r) {
        return !r.hasUnicodePathExtra && isPlainText(m_directory.rawName(r), r.isUtf8());
    });
    if (!m_plainNames && !openLibzip())
        return false;
    for (const CentralRecord &record : records) {
        m_totalSize += record.size;
        m_totalCompressed += record.compressedSize;
    }
    return true;
}

QString ZipReader::decodedName(qsizetype index) const
{
    const CentralRecord &record = m_directory.records()[size_t(index)];
    const QByteArray raw = m_directory.rawName(record);
    // A name libzip refuses it sees without its UTF-8 flag, and would decode wrongly.
    QString name = m_plainNames || refusedByLibzip(record, raw)
                       ? QString::fromUtf8(raw)
                       : QString::fromUtf8(zip_get_name(m_archive.get(), zip_uint64_t(index), 0));
    if (usesBackslashSeparator(record.madeByHost))
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

bool ZipReader::isFolder(qsizetype index) const
{
    const CentralRecord &record = m_directory.records()[size_t(index)];
    const QByteArray raw = m_directory.rawName(record);
    // Decoding leaves both separators as they are.
    return raw.endsWith('/') || (usesBackslashSeparator(record.madeByHost) && raw.endsWith('\\'));
}

ListedEntry ZipReader::entry(qsizetype index) const
{
    const CentralRecord &record = m_directory.records()[size_t(index)];
    ListedEntry entry;
    entry.index = index;
    entry.name = decodedName(index);
    entry.size = record.size;
    entry.compressedSize = record.compressedSize;
    entry.crc = record.crc;
    entry.method = methodText(record.method);
    if (record.isEncrypted())
        entry.cryptMark = QLatin1Char('E');
    entry.factor = compressionFactor(entry.size, entry.compressedSize);
    entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
    entry.isLink = record.isLink();
    entry.unixMode = record.unixMode() & 07777;
    entry.crcOmitted = entry.isEncrypted() && record.aesVendorVersion == AesWithoutCrc;
    entry.keepsRawName = !m_plainNames && !usesBackslashSeparator(record.madeByHost) &&
                         !record.hasUnicodePathExtra &&
                         !isPlainText(m_directory.rawName(record), true);
    setListedTime(entry, record);
    return entry;
}

QByteArray ZipReader::rawName(qsizetype index) const
{
    return m_directory.rawName(m_directory.records()[size_t(index)]);
}

QString ZipReader::comment() const
{
    const QByteArray &raw = m_directory.rawComment();
    if (!isOpen() || raw.isEmpty())
        return {};
    if (isPlainText(raw, false))
        return QString::fromLatin1(raw);
    if (!openLibzip())
        return {};
    int length = 0;
    const char *text = zip_get_archive_comment(m_archive.get(), &length, 0);
    return text ? QString::fromUtf8(text, length) : QString();
}

// The tables are made when a name is first sought, entry by entry from the last to the first:
// of two entries with the same name, the first in directory order is found.

qsizetype ZipReader::indexOf(const QString &storedName) const
{
    if (m_exactNames.count() == 0 && entryCount() > 0) {
        m_exactNames.reserve(entryCount());
        m_foldedNames.reserve(entryCount());
        for (qsizetype i = entryCount() - 1; i >= 0; --i) {
            // Both tables from one decoding of each name.
            const QString name = decodedName(i);
            const QString folded = name.toCaseFolded();
            m_exactNames.insert(ZipNameIndex::hashOf(name), quint32(i),
                                [&](quint32 other) { return decodedName(other) == name; });
            m_foldedNames.insert(ZipNameIndex::hashOf(folded), quint32(i), [&](quint32 other) {
                return decodedName(other).toCaseFolded() == folded;
            });
        }
    }
    const qint64 exact = m_exactNames.find(ZipNameIndex::hashOf(storedName),
                                           [&](quint32 i) { return decodedName(i) == storedName; });
    if (exact >= 0)
        return exact;
    const QString folded = storedName.toCaseFolded();
    return m_foldedNames.find(ZipNameIndex::hashOf(folded),
                              [&](quint32 i) { return decodedName(i).toCaseFolded() == folded; });
}

qsizetype ZipReader::indexOfRawName(const QByteArray &rawName) const
{
    if (m_rawNames.count() == 0 && entryCount() > 0) {
        m_rawNames.reserve(entryCount());
        for (qsizetype i = entryCount() - 1; i >= 0; --i) {
            const QByteArray name = this->rawName(i);
            m_rawNames.insert(ZipNameIndex::hashOf(name), quint32(i),
                              [&](quint32 other) { return this->rawName(other) == name; });
        }
    }
    return m_rawNames.find(ZipNameIndex::hashOf(rawName),
                           [&](quint32 i) { return this->rawName(i) == rawName; });
}

QList<qsizetype> ZipReader::select(const QStringList &patterns, QStringList *unmatched) const
{
    QList<qsizetype> selected;
    if (patterns.isEmpty()) {
        selected.reserve(entryCount());
        for (qsizetype i = 0; i < entryCount(); ++i)
            selected.append(i);
        return selected;
    }
    QList<EntryPattern> wildcards;
    QSet<qsizetype> named;
    for (const QString &text : patterns) {
        EntryPattern pattern(text);
        if (pattern.isWildcard())
            wildcards.append(pattern);
        else if (qsizetype index = indexOf(pattern.text());
                 index >= 0 || (index = indexOf(pattern.slashedText())) >= 0)
            named.insert(index);
        else if (unmatched)
            unmatched->append(text);
    }
    if (wildcards.isEmpty()) {
        selected = QList<qsizetype>(named.cbegin(), named.cend());
        std::sort(selected.begin(), selected.end());
        return selected;
    }
    std::vector<bool> wildcardMatched(size_t(wildcards.size()), false);
    for (qsizetype i = 0; i < entryCount(); ++i) {
        bool matched = named.contains(i);
        const QString name = decodedName(i);
        for (qsizetype w = 0; w < wildcards.size(); ++w) {
            // Every wildcard is tried, so that each one is known to match something or not.
            if (wildcards.at(w).matches(name)) {
                matched = true;
                wildcardMatched[size_t(w)] = true;
            }
        }
        if (matched)
            selected.append(i);
    }
    if (unmatched) {
        for (qsizetype w = 0; w < wildcards.size(); ++w) {
            if (!wildcardMatched[size_t(w)])
                unmatched->append(wildcards.at(w).text());
        }
    }
    return selected;
}
