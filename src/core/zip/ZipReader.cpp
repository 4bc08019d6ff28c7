#include "core/zip/ZipReader.h"

#include "core/util/RegularFile.h"
#include "core/zip/EntryPattern.h"
#include "core/zip/PatchedArchiveSource.h"
#include "core/zip/ZipDirectoryCodec.h"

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
    if (!m_directory.read(m_file))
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
    m_entries.clear();
    m_totalSize = m_totalCompressed = 0;
    m_commentLength = 0;
    m_exactNames.clear();
    m_foldedNames.clear();
    m_nameIndexBuilt = false;
    m_rawNames.clear();
}

bool ZipReader::listEntries()
{
    const auto &records = m_directory.records();
    // libzip's name decoding is the one we keep; we take over only the names it leaves as they
    // are, and ask libzip for all names of an archive that has any other.
    const bool plain =
        std::all_of(records.cbegin(), records.cend(), [this](const CentralRecord &r) {
            return !r.hasUnicodePathExtra && isPlainText(m_directory.rawName(r), r.isUtf8());
        });
    if (!plain && !openLibzip())
        return false;
    m_entries.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const CentralRecord &record = records[i];
        ListedEntry &entry = m_entries[i];
        entry.index = qsizetype(i);
        const QByteArray raw = m_directory.rawName(record);
        // A name libzip refuses it sees without its UTF-8 flag, and would decode wrongly.
        entry.name = plain || refusedByLibzip(record, raw)
                         ? QString::fromUtf8(raw)
                         : QString::fromUtf8(zip_get_name(m_archive.get(), i, 0));
        if (usesBackslashSeparator(record.madeByHost))
            entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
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
        entry.keepsRawName = !plain && !usesBackslashSeparator(record.madeByHost) &&
                             !record.hasUnicodePathExtra &&
                             !isPlainText(m_directory.rawName(record), true);
        setListedTime(entry, record);
        m_totalSize += entry.size;
        m_totalCompressed += entry.compressedSize;
    }
    return true;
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

void ZipReader::buildNameIndex() const
{
    m_exactNames.reserve(qsizetype(m_entries.size()));
    m_foldedNames.reserve(qsizetype(m_entries.size()));
    for (const ListedEntry &entry : m_entries) {
        const QString &name = entry.name;
        // The first entry of a name wins, as directory order asks.
        const QString folded = name.toCaseFolded();
        if (!m_exactNames.contains(name))
            m_exactNames.insert(name, entry.index);
        if (!m_foldedNames.contains(folded))
            m_foldedNames.insert(folded, entry.index);
    }
    m_nameIndexBuilt = true;
}

qsizetype ZipReader::indexOf(const QString &storedName) const
{
    if (!m_nameIndexBuilt)
        buildNameIndex();
    const QString &name = storedName;
    if (const auto exact = m_exactNames.constFind(name); exact != m_exactNames.cend())
        return *exact;
    return m_foldedNames.value(name.toCaseFolded(), -1);
}

qsizetype ZipReader::indexOfRawName(const QByteArray &rawName) const
{
    const auto &records = m_directory.records();
    if (m_rawNames.isEmpty() && !records.empty()) {
        m_rawNames.reserve(qsizetype(records.size()));
        // Backwards, so that the first of two equal names is the one kept.
        for (size_t i = records.size(); i-- > 0;) {
            // A deep copy: the key must not depend on the directory's buffer.
            const QByteArray name = m_directory.rawName(records[i]);
            m_rawNames.insert(QByteArray(name.constData(), name.size()), qsizetype(i));
        }
    }
    return m_rawNames.value(rawName, -1);
}

QList<qsizetype> ZipReader::select(const QStringList &patterns, QStringList *unmatched) const
{
    QList<qsizetype> selected;
    if (patterns.isEmpty()) {
        for (const ListedEntry &entry : m_entries)
            selected.append(entry.index);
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
    for (const ListedEntry &entry : m_entries) {
        bool matched = named.contains(entry.index);
        for (qsizetype w = 0; w < wildcards.size(); ++w) {
            // Every wildcard is tried, so that each one is known to match something or not.
            if (wildcards.at(w).matches(entry.name)) {
                matched = true;
                wildcardMatched[size_t(w)] = true;
            }
        }
        if (matched)
            selected.append(entry.index);
    }
    if (unmatched) {
        for (qsizetype w = 0; w < wildcards.size(); ++w) {
            if (!wildcardMatched[size_t(w)])
                unmatched->append(wildcards.at(w).text());
        }
    }
    return selected;
}
