#include "core/zip/ZipReader.h"

#include "core/util/RegularFile.h"
#include "core/zip/AesAuthentication.h"
#include "core/zip/EntryPattern.h"
#include "core/zip/ExtractionRoot.h"
#include "core/zip/PatchedArchiveSource.h"
#include "core/zip/PendingFile.h"
#include "core/zip/UnzipCallbacks.h"
#include "core/zip/WholeEntryReader.h"
#include "core/zip/ZipDirectoryCodec.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <zip.h>

namespace {

constexpr quint8 UnixHost = 3;

// Hosts whose file systems separate folders with "\": MS-DOS/FAT, OS/2 HPFS, NTFS and VFAT, as
// Info-ZIP's unzip takes them. Everywhere else "\" is a character of a file name.
bool UsesBackslashSeparator(quint8 host)
{
    return host == 0 || host == 6 || host == 11 || host == 14;
}
constexpr unsigned DefaultFileMode = 0644;

// Permission bits of a restored file: the stored ones (always readable by its owner), or the
// usual ones for entries made elsewhere.
unsigned FileMode(const ListedEntry &entry)
{
    return entry.unixMode ? ((entry.unixMode & 0777) | 0400) : DefaultFileMode;
}
constexpr qint64 ReadChunk = 64 * 1024;
constexpr quint16 AesWithoutCrc = 2;
constexpr qint32 ZstandardMethod = 93; // not named by libzip 1.7

QString MethodText(qint32 method)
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
void SetListedTime(ListedEntry &entry, const CentralRecord &record)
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
bool IsPlainText(const QByteArray &raw, bool utf8Flag)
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
bool RefusedByLibzip(const CentralRecord &record, const QByteArray &raw)
{
    return record.isUtf8() && !IsPlainText(raw, true);
}

} // namespace

int ExtractResult::count(EntryOutcome outcome) const
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [outcome](const ExtractedEntry &e) { return e.outcome == outcome; }));
}

// One extraction call: its options, the answers given so far, and the result.
class ZipReader::Extraction
{
public:
    Extraction(ZipReader &reader, ExtractionRoot &target, const ExtractOptions &options,
               UnzipCallbacks &callbacks)
        : m_reader(reader), m_target(target), m_options(options), m_callbacks(callbacks),
          m_buffer(ReadChunk), m_wholeEntries(reader.m_file.handle())
    {}

    // False when the callbacks asked to stop.
    bool extract(const ListedEntry &entry, ExtractResult &result);

private:
    enum class DataResult
    {
        Written,
        WrongPassword,
        Damaged,
        NotWritable,
        UnsupportedMethod,
        UnsupportedEncryption,
        Cancelled
    };

    QByteArrayList components(const ListedEntry &entry) const;
    // Fills outcome and failure of done; false when the call is cancelled.
    bool extractFile(const ListedEntry &entry, const QByteArrayList &parts, ExtractedEntry &done);
    bool replaceExisting(const ListedEntry &entry, const struct stat &status,
                         const QString &targetPath);
    DataResult extractEncrypted(const ListedEntry &entry, int folder, const QByteArray &name,
                                bool replacing, ExtractedEntry &done);
    DataResult writeData(const ListedEntry &entry, int folder, const QByteArray &name,
                         const QByteArray &password, bool replacing);
    DataResult copyData(zip_file_t *source, const ListedEntry &entry, PendingFile &file,
                        const QByteArray &password);
    // Whether the entry is to be written under its name: false when a folder stands there or
    // the existing file is kept (done then says so); replacing tells whether a file exists.
    bool decideExisting(const ListedEntry &entry, int folder, const QByteArray &name,
                        ExtractedEntry &done, bool &replacing);
    // Fills outcome and failure of done; false when the call is cancelled.
    bool finish(DataResult written, ExtractedEntry &done);
    // Puts a file whose data was written in place when written says so.
    DataResult commit(const ListedEntry &entry, PendingFile &file, bool replacing,
                      DataResult written);
    DataResult notWritable(const PendingFile &file);
    bool isAuthentic(const ListedEntry &entry, const QByteArray &password);

    ZipReader &m_reader;
    ExtractionRoot &m_target;
    const ExtractOptions &m_options;
    UnzipCallbacks &m_callbacks;
    std::vector<char> m_buffer;
    WholeEntryReader m_wholeEntries;
    int m_writeError = 0; // errno of the last DataResult::NotWritable
    bool m_replaceAll = false;
    bool m_skipAllExisting = false;
    bool m_skipAllEncrypted = false;
};

QByteArrayList ZipReader::Extraction::components(const ListedEntry &entry) const
{
    if (entry.keepsRawName)
        return ExtractionRoot::SafeRawComponents(m_reader.rawName(entry.index), m_options.usePaths);
    QByteArrayList parts;
    for (const QString &part : ExtractionRoot::SafeComponents(entry.name, m_options.usePaths))
        parts.append(QFile::encodeName(part));
    return parts;
}

bool ZipReader::Extraction::extract(const ListedEntry &entry, ExtractResult &result)
{
    const QByteArrayList parts = components(entry);
    if (entry.isFolder) {
        // Recreates empty folders; a folder that cannot be made shows in its files' results.
        if (m_options.usePaths && !parts.isEmpty()) {
            (void)m_target.openFolder(parts, parts.size());
            m_target.keepFolder(parts);
        }
        return true;
    }
    if (!m_callbacks.entryStarting(entry)) {
        result.cancelled = true;
        return false;
    }
    ExtractedEntry done;
    done.index = entry.index;
    done.targetPath = m_target.path() + QLatin1Char('/') + QFile::decodeName(parts.join('/'));
    done.nativeTargetPath = QFile::encodeName(m_target.path()) + '/' + parts.join('/');
    if (parts.isEmpty())
        done.failure = ExtractFailure::UnusableName;
    else if (!extractFile(entry, parts, done)) {
        result.cancelled = true;
        return false; // the entry left nothing behind and is not listed
    }
    if (done.failure != ExtractFailure::None)
        done.outcome = EntryOutcome::Failed;
    result.entries.append(done);
    if (done.outcome == EntryOutcome::Extracted &&
        !m_callbacks.ServCallBk(entry.name, entry.size)) {
        result.cancelled = true;
        return false;
    }
    return true;
}

bool ZipReader::Extraction::extractFile(const ListedEntry &entry, const QByteArrayList &parts,
                                        ExtractedEntry &done)
{
    if (entry.isLink) {
        done.failure = ExtractFailure::LinkEntry;
        return true;
    }
    const CentralRecord &record = m_reader.m_directory.records()[size_t(entry.index)];
    const bool whole = WholeEntryReader::handles(record);
    if (whole ? !m_wholeEntries.read(record, m_reader.m_directory.dataLimit(entry.index))
              : !m_reader.dataFitsRoom(entry.index)) {
        done.failure = ExtractFailure::Damaged;
        return true;
    }
    const int folder = m_target.openFolder(parts, parts.size() - 1);
    if (folder < 0) {
        done.failure = ExtractFailure::FolderBlocked;
        return true;
    }
    const QByteArray &name = parts.constLast();
    if (whole) {
        // Written first and named only when complete: a new file costs no question and no
        // look beforehand, an existing one is asked about with the data ready.
        PendingFile file(folder, name, FileMode(entry));
        if (!file.create() || !file.write(m_wholeEntries.data(), m_wholeEntries.size()))
            return finish(notWritable(file), done);
        if (file.commit(ModificationTime(entry), false)) {
            done.outcome = EntryOutcome::Extracted;
            return true;
        }
        if (file.error() != EEXIST)
            return finish(notWritable(file), done);
        bool replacing = false;
        if (!decideExisting(entry, folder, name, done, replacing))
            return true;
        return finish(commit(entry, file, replacing, DataResult::Written), done);
    }
    bool replacing = false;
    if (!decideExisting(entry, folder, name, done, replacing))
        return true;
    return finish(entry.isEncrypted() ? extractEncrypted(entry, folder, name, replacing, done)
                                      : writeData(entry, folder, name, QByteArray(), replacing),
                  done);
}

bool ZipReader::Extraction::decideExisting(const ListedEntry &entry, int folder,
                                           const QByteArray &name, ExtractedEntry &done,
                                           bool &replacing)
{
    const auto status = ExtractionRoot::existing(folder, name);
    replacing = bool(status);
    if (!status)
        return true;
    if (S_ISDIR(status->st_mode)) {
        done.failure = ExtractFailure::FolderBlocked;
        return false;
    }
    if (!replaceExisting(entry, *status, done.targetPath)) {
        done.outcome = EntryOutcome::Skipped;
        return false;
    }
    return true;
}

bool ZipReader::Extraction::finish(DataResult written, ExtractedEntry &done)
{
    switch (written) {
    case DataResult::Written:
        done.outcome = EntryOutcome::Extracted;
        break;
    case DataResult::Cancelled:
        return false;
    case DataResult::WrongPassword:
        if (done.failure == ExtractFailure::None)
            done.failure = ExtractFailure::WrongPassword;
        break;
    case DataResult::Damaged:
        done.failure = ExtractFailure::Damaged;
        break;
    case DataResult::UnsupportedMethod:
        done.failure = ExtractFailure::UnsupportedMethod;
        break;
    case DataResult::UnsupportedEncryption:
        done.failure = ExtractFailure::UnsupportedEncryption;
        break;
    case DataResult::NotWritable:
        done.failure = ExtractFailure::NotWritable;
        done.systemError = m_writeError;
        break;
    }
    return true;
}

bool ZipReader::Extraction::replaceExisting(const ListedEntry &entry, const struct stat &status,
                                            const QString &targetPath)
{
    if (m_options.overwrite || m_replaceAll)
        return true;
    if (m_options.skipOlder) {
        // DOS times have two-second steps; a file written from the entry may be a second ahead.
        const qint64 tolerance = entry.hasExactTime ? 0 : 1;
        return ModificationTime(entry) > qint64(status.st_mtime) + tolerance;
    }
    if (m_skipAllExisting)
        return false;
    switch (m_callbacks.replaceFile(targetPath, quint64(status.st_size), qint64(status.st_mtime))) {
    case ReplaceAnswer::Replace:
        return true;
    case ReplaceAnswer::ReplaceAll:
        m_replaceAll = true;
        return true;
    case ReplaceAnswer::SkipAll:
        m_skipAllExisting = true;
        return false;
    case ReplaceAnswer::Skip:
        break;
    }
    return false;
}

ZipReader::Extraction::DataResult ZipReader::Extraction::extractEncrypted(const ListedEntry &entry,
                                                                          int folder,
                                                                          const QByteArray &name,
                                                                          bool replacing,
                                                                          ExtractedEntry &done)
{
    QString prompt = UnzipCallbacks::FirstPasswordPrompt + entry.name;
    for (int attempt = 0; attempt < MaxPasswordAttempts; ++attempt) {
        QString password;
        const PasswordAnswer answer =
            m_skipAllEncrypted
                ? PasswordAnswer::SkipAll
                : m_callbacks.password(password, PasswordBufferSize, prompt, entry.name);
        if (answer != PasswordAnswer::Given) {
            // The user's own choice, also after a wrong password.
            m_skipAllEncrypted = m_skipAllEncrypted || answer == PasswordAnswer::SkipAll;
            done.failure = ExtractFailure::PasswordRefused;
            break;
        }
        password.truncate(PasswordBufferSize - 1);
        const DataResult result = writeData(entry, folder, name, password.toUtf8(), replacing);
        if (result != DataResult::WrongPassword)
            return result;
        prompt = UnzipCallbacks::WrongPasswordPrompt;
    }
    return DataResult::WrongPassword;
}

ZipReader::Extraction::DataResult
ZipReader::Extraction::writeData(const ListedEntry &entry, int folder, const QByteArray &name,
                                 const QByteArray &password, bool replacing)
{
    zip_t *archive = m_reader.m_archive.get();
    const zip_uint64_t index = zip_uint64_t(entry.index);
    // libzip 1.7 refuses an encryption method it lacks (the strong encryption flag) only after
    // building the layers that read the entry, and never frees them: every such entry of a
    // hostile archive would cost memory for as long as the program runs. Asking first does not.
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, index, 0, &status) != 0)
        return DataResult::Damaged;
    // A valid archive in a method this libzip cannot unpack is not a damaged one.
    if ((status.valid & ZIP_STAT_COMP_METHOD) &&
        !zip_compression_method_supported(status.comp_method, 0))
        return DataResult::UnsupportedMethod;
    if ((status.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        !zip_encryption_method_supported(status.encryption_method, 0))
        return DataResult::UnsupportedEncryption;
    const ZipFilePtr source(entry.isEncrypted()
                                ? zip_fopen_index_encrypted(archive, index, 0, password.constData())
                                : zip_fopen_index(archive, index, 0));
    if (!source) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return code == ZIP_ER_WRONGPASSWD ? DataResult::WrongPassword : DataResult::Damaged;
    }
    PendingFile file(folder, name, FileMode(entry));
    const DataResult result =
        file.create() ? copyData(source.get(), entry, file, password) : DataResult::NotWritable;
    return result == DataResult::NotWritable ? notWritable(file)
                                             : commit(entry, file, replacing, result);
}

ZipReader::Extraction::DataResult ZipReader::Extraction::commit(const ListedEntry &entry,
                                                                PendingFile &file, bool replacing,
                                                                DataResult written)
{
    if (written != DataResult::Written)
        return written;
    if (!file.commit(ModificationTime(entry), replacing, m_options.durable))
        return notWritable(file);
    return DataResult::Written;
}

ZipReader::Extraction::DataResult ZipReader::Extraction::notWritable(const PendingFile &file)
{
    m_writeError = file.error();
    return DataResult::NotWritable;
}

ZipReader::Extraction::DataResult ZipReader::Extraction::copyData(zip_file_t *source,
                                                                  const ListedEntry &entry,
                                                                  PendingFile &file,
                                                                  const QByteArray &password)
{
    // Some wrong passwords pass the check at opening and garble the data instead; a damaged
    // encrypted entry then gets another password prompt, which costs nothing but a question.
    const DataResult unreadable =
        entry.isEncrypted() ? DataResult::WrongPassword : DataResult::Damaged;
    quint64 total = 0;
    for (;;) {
        if (m_callbacks.cancelRequested())
            return DataResult::Cancelled;
        const zip_int64_t count = zip_fread(source, m_buffer.data(), m_buffer.size());
        if (count < 0 && entry.crcOmitted && total == entry.size &&
            zip_error_code_zip(zip_file_get_error(source)) == ZIP_ER_CRC)
            return isAuthentic(entry, password) ? DataResult::Written : unreadable;
        if (count < 0)
            return unreadable; // includes a CRC mismatch, which libzip reports at the end
        if (count == 0)
            break;
        // Never more than the entry declares: a lying header must not fill the disk.
        if (quint64(count) > entry.size - total)
            return unreadable;
        if (!file.write(m_buffer.data(), count))
            return DataResult::NotWritable;
        total += quint64(count);
    }
    return total == entry.size ? DataResult::Written : unreadable;
}

// libzip 1.7 checks the CRC of an AE-2 entry against the 0 such entries store and reports a
// mismatch after delivering all data, stored or compressed. The authentication code is what
// guards AE-2 data, so it decides.
bool ZipReader::Extraction::isAuthentic(const ListedEntry &entry, const QByteArray &password)
{
    const CentralRecord &record = m_reader.m_directory.records()[size_t(entry.index)];
    const std::optional<quint64> start = m_reader.dataStart(entry.index);
    return start && AesAuthentication::verify(m_reader.m_file, *start, record.compressedSize,
                                              record.aesStrength, password);
}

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
        if (RefusedByLibzip(record, m_directory.rawName(record))) {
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
    if (ZipSourcePtr source = PatchedArchiveSource::create(m_file.handle(), patches, &details)) {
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
            return !r.hasUnicodePathExtra && IsPlainText(m_directory.rawName(r), r.isUtf8());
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
        entry.name = plain || RefusedByLibzip(record, raw)
                         ? QString::fromUtf8(raw)
                         : QString::fromUtf8(zip_get_name(m_archive.get(), i, 0));
        if (UsesBackslashSeparator(record.madeByHost))
            entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        entry.size = record.size;
        entry.compressedSize = record.compressedSize;
        entry.crc = record.crc;
        entry.method = MethodText(record.method);
        if (record.isEncrypted())
            entry.cryptMark = QLatin1Char('E');
        entry.factor = CompressionFactor(entry.size, entry.compressedSize);
        entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        if (record.madeByHost == UnixHost) {
            const quint32 mode = record.externalAttributes >> 16;
            entry.isLink = (mode & S_IFMT) == S_IFLNK;
            entry.unixMode = mode & 07777;
        }
        entry.crcOmitted = entry.isEncrypted() && record.aesVendorVersion == AesWithoutCrc;
        entry.keepsRawName = !plain && !UsesBackslashSeparator(record.madeByHost) &&
                             !record.hasUnicodePathExtra &&
                             !IsPlainText(m_directory.rawName(record), true);
        SetListedTime(entry, record);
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
    if (IsPlainText(raw, false))
        return QString::fromLatin1(raw);
    if (!openLibzip())
        return {};
    int length = 0;
    const char *text = zip_get_archive_comment(m_archive.get(), &length, 0);
    return text ? QString::fromUtf8(text, length) : QString();
}

std::optional<quint64> ZipReader::dataStart(qsizetype index)
{
    const CentralRecord &record = m_directory.records()[size_t(index)];
    if (!m_file.seek(qint64(record.localHeaderOffset)))
        return std::nullopt;
    using namespace ZipDirectoryCodec;
    const QByteArray header = m_file.read(LocalHeaderSize);
    if (header.size() != LocalHeaderSize || valueAt<quint32>(header, 0) != LocalHeaderSignature)
        return std::nullopt;
    return record.localHeaderOffset + LocalHeaderSize +
           valueAt<quint16>(header, LocalNameLengthOffset) +
           valueAt<quint16>(header, LocalExtraLengthOffset);
}

bool ZipReader::dataFitsRoom(qsizetype index)
{
    const std::optional<quint64> start = dataStart(index);
    const quint64 limit = m_directory.dataLimit(index);
    return start && *start <= limit &&
           m_directory.records()[size_t(index)].compressedSize <= limit - *start;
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

ExtractResult ZipReader::extract(const QStringList &patterns, const ExtractOptions &options,
                                 UnzipCallbacks &callbacks)
{
    const QList<qsizetype> selected = select(patterns);
    if (!patterns.isEmpty() && selected.isEmpty()) {
        m_errorText = QStringLiteral("no entry matches");
        return {}; // patterns that match nothing fail, as they always did
    }
    return extractIndexes(selected, options, callbacks);
}

ExtractResult ZipReader::extractIndexes(const QList<qsizetype> &indexes,
                                        const ExtractOptions &options, UnzipCallbacks &callbacks)
{
    ExtractResult result;
    if (!isOpen() || !openLibzip())
        return result;
    ExtractionRoot target;
    if (!target.open(options.targetFolder)) {
        m_errorText = QStringLiteral("target folder cannot be created: ") + options.targetFolder;
        return result;
    }
    Extraction extraction(*this, target, options, callbacks);
    for (const qsizetype index : indexes) {
        if (index < 0 || index >= qsizetype(m_entries.size()))
            continue;
        if (!extraction.extract(m_entries[size_t(index)], result))
            break;
    }
    if (result.count(EntryOutcome::Extracted) < result.entries.size() || result.cancelled)
        target.removeUnusedFolders();
    // A write error the kernel reports only when the data is flushed (a full or failing disk,
    // a lost network share) would otherwise pass as a good restore.
    if (options.durable && !target.sync()) {
        result.notOnDisk = true;
        m_errorText = QStringLiteral("the restored files could not be written to the disk");
    }
    result.ok = !result.cancelled && !result.notOnDisk && result.count(EntryOutcome::Failed) == 0;
    return result;
}

ExtractResult ZipReader::ExtractArchive(const QString &archivePath, const QStringList &patterns,
                                        const ExtractOptions &options, UnzipCallbacks &callbacks)
{
    ZipReader reader;
    if (!reader.open(archivePath))
        return {};
    return reader.extract(patterns, options, callbacks);
}
