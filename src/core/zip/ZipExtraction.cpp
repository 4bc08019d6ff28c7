#include "core/zip/AesAuthentication.h"
#include "core/zip/ExtractionRoot.h"
#include "core/zip/PendingFile.h"
#include "core/zip/UnzipCallbacks.h"
#include "core/zip/ZipEntryReader.h"
#include "core/zip/ZipReader.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <zip.h>

// Extraction: the part of the reader that writes files, kept apart from the listing.

namespace {

constexpr unsigned DefaultFileMode = 0644;

// Permission bits of a restored file: the stored ones (always readable by its owner), or the
// usual ones for entries made elsewhere.
unsigned fileMode(const ListedEntry &entry)
{
    return entry.unixMode ? ((entry.unixMode & 0777) | 0400) : DefaultFileMode;
}
constexpr qint64 ReadChunk = 64 * 1024;

} // namespace

int ExtractResult::looked() const
{
    return m_counts[0] + m_counts[1] + m_counts[2];
}

void ExtractResult::add(ExtractedEntry entry, bool countOnly)
{
    ++m_counts[size_t(entry.outcome)];
    if (!countOnly)
        entries.append(std::move(entry));
}

// One extraction call: its options, the answers given so far, and the result.
class ZipReader::Extraction
{
public:
    Extraction(ZipReader &reader, ExtractionRoot &target, const ExtractOptions &options,
               UnzipCallbacks &callbacks)
        : m_reader(reader), m_target(target), m_options(options), m_callbacks(callbacks),
          m_buffer(ReadChunk), m_entryData(reader.m_file.handle())
    {}

    // False when the callbacks asked to stop.
    bool extract(qsizetype index, ExtractResult &result);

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
    // Streams a plain stored or deflated entry through our own entry reader.
    DataResult streamData(const ListedEntry &entry, PendingFile &file);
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
    ZipEntryReader m_entryData;
    int m_writeError = 0; // errno of the last DataResult::NotWritable
    bool m_replaceAll = false;
    bool m_skipAllExisting = false;
    bool m_skipAllEncrypted = false;
};

QByteArrayList ZipReader::Extraction::components(const ListedEntry &entry) const
{
    if (entry.keepsRawName)
        return ExtractionRoot::safeRawComponents(m_reader.rawName(entry.index), m_options.usePaths);
    QByteArrayList parts;
    for (const QString &part : ExtractionRoot::safeComponents(entry.name, m_options.usePaths))
        parts.append(QFile::encodeName(part));
    return parts;
}

bool ZipReader::Extraction::extract(qsizetype index, ExtractResult &result)
{
    // Made for this entry alone: the reader keeps only the compact records.
    const ListedEntry entry = m_reader.entry(index);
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
    const bool extracted = done.outcome == EntryOutcome::Extracted;
    if (!extracted)
        m_callbacks.entryNotExtracted(done);
    result.add(std::move(done), m_options.countOnly);
    if (extracted && !m_callbacks.ServCallBk(entry.name, entry.size)) {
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
    const quint64 dataLimit = m_reader.m_directory.dataLimit(entry.index);
    const bool whole = ZipEntryReader::readsWhole(record);
    if (whole ? !m_entryData.readWhole(record, dataLimit)
              : !m_entryData.locateData(record, dataLimit)) {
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
        PendingFile file(folder, name, fileMode(entry));
        if (!file.create() || !file.write(m_entryData.wholeData(), m_entryData.wholeSize()))
            return finish(notWritable(file), done);
        if (file.commit(modificationTime(entry), false)) {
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
        return modificationTime(entry) > qint64(status.st_mtime) + tolerance;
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
    if (ZipEntryReader::reads(m_reader.m_directory.records()[size_t(entry.index)])) {
        PendingFile file(folder, name, fileMode(entry));
        const DataResult result = file.create() ? streamData(entry, file) : DataResult::NotWritable;
        return result == DataResult::NotWritable ? notWritable(file)
                                                 : commit(entry, file, replacing, result);
    }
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
    const ZipFileHandle source(
        entry.isEncrypted() ? zip_fopen_index_encrypted(archive, index, 0, password.constData())
                            : zip_fopen_index(archive, index, 0));
    if (!source) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        return code == ZIP_ER_WRONGPASSWD ? DataResult::WrongPassword : DataResult::Damaged;
    }
    PendingFile file(folder, name, fileMode(entry));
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
    if (!file.commit(modificationTime(entry), replacing, m_options.durable))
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

ZipReader::Extraction::DataResult ZipReader::Extraction::streamData(const ListedEntry &entry,
                                                                    PendingFile &file)
{
    const CentralRecord &record = m_reader.m_directory.records()[size_t(entry.index)];
    if (!m_entryData.openEntry(record, m_reader.m_directory.dataLimit(entry.index)))
        return DataResult::Damaged;
    for (;;) {
        if (m_callbacks.cancelRequested())
            return DataResult::Cancelled;
        // Never more than the entry declares, and the CRC at its end: the reader checks both.
        const qint64 count = m_entryData.read(m_buffer.data(), qint64(m_buffer.size()));
        if (count < 0)
            return DataResult::Damaged;
        if (count == 0)
            return DataResult::Written;
        if (!file.write(m_buffer.data(), count))
            return DataResult::NotWritable;
    }
}

// libzip 1.7 checks the CRC of an AE-2 entry against the 0 such entries store and reports a
// mismatch after delivering all data, stored or compressed. The authentication code is what
// guards AE-2 data, so it decides.
bool ZipReader::Extraction::isAuthentic(const ListedEntry &entry, const QByteArray &password)
{
    const CentralRecord &record = m_reader.m_directory.records()[size_t(entry.index)];
    const std::optional<quint64> start =
        m_entryData.locateData(record, m_reader.m_directory.dataLimit(entry.index));
    return start && AesAuthentication::verify(m_reader.m_file, *start, record.compressedSize,
                                              record.aesStrength, password);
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
    if (!isOpen())
        return result;
    // libzip's directory costs several hundred bytes an entry; only the entries our own entry
    // reader leaves to it (encrypted ones, other methods) need it.
    const auto &records = m_directory.records();
    const bool libzipNeeded = std::any_of(indexes.cbegin(), indexes.cend(), [&](qsizetype i) {
        return i >= 0 && i < entryCount() && !ZipEntryReader::reads(records[size_t(i)]);
    });
    if (libzipNeeded && !openLibzip())
        return result;
    ExtractionRoot target;
    if (!target.open(options.targetFolder)) {
        m_errorText = QStringLiteral("target folder cannot be created: ") + options.targetFolder;
        return result;
    }
    Extraction extraction(*this, target, options, callbacks);
    for (const qsizetype index : indexes) {
        if (index < 0 || index >= entryCount())
            continue;
        if (!extraction.extract(index, result))
            break;
    }
    if (result.count(EntryOutcome::Extracted) < result.looked() || result.cancelled)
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
