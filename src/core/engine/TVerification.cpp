#include "core/engine/TVerification.h"

#include "core/engine/ProtocolTexts.h"
#include "core/engine/RunObserver.h"
#include "core/engine/TProtocolList.h"
#include "core/util/FileDescriptor.h"
#include "core/util/PathUtils.h"
#include "core/zip/UnzipCallbacks.h"
#include "core/zip/ZipReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The unzip callbacks of a verification: overwrite without asking, no passwords (the engine
// writes none), and the per-file notice that moves the status window.
class VerifyCallbacks : public UnzipCallbacks
{
public:
    VerifyCallbacks(RunObserver &observer, TProtocolList &protocol)
        : m_observer(observer), m_protocol(protocol)
    {}

    ReplaceAnswer replace(const QString &) override { return ReplaceAnswer::ReplaceAll; }
    PasswordAnswer password(QString &, int, const QString &, const QString &) override
    {
        return PasswordAnswer::SkipAll;
    }
    bool ServCallBk(const QString &storedName, quint64) override
    {
        m_observer.statusText(VerifyingFileText(storedName));
        m_observer.lineStep();
        ++m_protocol.VerifiedFiles;
        return true;
    }

private:
    RunObserver &m_observer;
    TProtocolList &m_protocol;
};

namespace {

// Hides the status window and removes the temporary folder, also when an exception passes.
class VerificationScope
{
public:
    explicit VerificationScope(RunObserver &observer) : m_observer(observer) {}
    ~VerificationScope()
    {
        if (!m_tempFolder.isEmpty())
            QDir(m_tempFolder).removeRecursively();
        m_observer.statusHide();
    }
    VerificationScope(const VerificationScope &) = delete;
    VerificationScope &operator=(const VerificationScope &) = delete;

    // Creates "Tmp-yymmddhhnnss" below the root. The folder must be new: only what the
    // verification created is removed afterwards, so a folder of that name that is already
    // there (another run within the same second) is left alone and a suffix taken instead.
    bool createTempFolder(const QString &tempRoot)
    {
        const QString root = IncludeTrailingChar(tempRoot, PathDelimiter);
        if (!QDir().mkpath(root))
            return false;
        const QString name = QStringLiteral("Tmp-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
        for (int attempt = 1; attempt <= 100; ++attempt) {
            const QString candidate =
                root + name + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt));
            if (QDir().mkdir(candidate)) {
                m_tempFolder = candidate;
                return true;
            }
        }
        return false;
    }
    const QString &tempFolder() const { return m_tempFolder; }

private:
    RunObserver &m_observer;
    QString m_tempFolder;
};

// Opens a source for reading only when it is still a regular file: a FIFO or device that took
// its place must neither block the open nor be read.
FileDescriptor openRegularFile(const QByteArray &path)
{
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return fd;
}

void markAll(const std::vector<TProtocolEntry *> &entries, TVerifyCode code)
{
    for (TProtocolEntry *entry : entries)
        entry->Verified = code;
}

} // namespace

TVerification::TVerification(RunObserver &observer, TProtocolList &protocol)
    : m_observer(observer), m_protocol(protocol)
{}

void TVerification::VerifyArchive(const QString &zipPath,
                                  const std::vector<TProtocolEntry *> &entries,
                                  const QString &tempRoot)
{
    if (entries.empty())
        return;
    VerificationScope scope(m_observer);
    m_observer.statusShow(VerifyingArchiveText());
    m_observer.lineStart(int(entries.size()));

    ZipReader reader;
    if (!reader.open(zipPath)) {
        // The archive as a whole is unreadable: no file could be checked, and each one is a
        // problem, though not among the verified files.
        markAll(entries, vcArchiveError);
        m_protocol.Problems += int(entries.size());
        m_protocol.ProblemFlag = true;
        return;
    }
    if (!scope.createTempFolder(tempRoot)) {
        // Nothing can be extracted: every file counts as unreadable from the archive.
        for (TProtocolEntry *entry : entries) {
            entry->Verified = vcExtractError;
            ++m_protocol.Problems;
        }
        m_protocol.ProblemFlag = true;
        return;
    }

    auto sourceBuffer = std::make_unique<char[]>(BufferSize);
    auto copyBuffer = std::make_unique<char[]>(BufferSize);
    VerifyCallbacks callbacks(m_observer, m_protocol);
    for (TProtocolEntry *entry : entries) {
        const int verifiedBefore = m_protocol.VerifiedFiles;
        entry->Verified = verifyEntry(reader, callbacks, *entry, scope.tempFolder(),
                                      sourceBuffer.get(), copyBuffer.get());
        if (entry->Verified != vcOk) {
            ++m_protocol.Problems;
            // Only a file that was counted as verified counts among the verified problems.
            if (m_protocol.VerifiedFiles > verifiedBefore)
                ++m_protocol.VerifiedProblems;
            m_protocol.ProblemFlag = true;
        }
    }
}

TVerifyCode TVerification::verifyEntry(ZipReader &reader, VerifyCallbacks &callbacks,
                                       const TProtocolEntry &entry, const QString &tempFolder,
                                       char *sourceBuffer, char *copyBuffer)
{
    // The entry is looked up by the name it was stored under: a lookup by the source path
    // could meet another entry whose stored path also ends that path.
    // A name that is not valid UTF-8 is known to the archive only by its bytes.
    const bool plainName =
        entry.StoredNameBytes.isEmpty() || entry.StoredName.toUtf8() == entry.StoredNameBytes;
    const qsizetype index =
        plainName ? reader.indexOf(entry.StoredName) : reader.indexOfRawName(entry.StoredNameBytes);
    if (index < 0)
        return vcNotFound;
    ExtractOptions options;
    options.targetFolder = tempFolder;
    options.overwrite = true;
    options.usePaths = true;
    const ExtractResult result = reader.extractIndexes({index}, options, callbacks);
    if (result.entries.isEmpty() || result.entries.constFirst().outcome != EntryOutcome::Extracted)
        return vcExtractError;

    // By its bytes: a stored name that is not UTF-8 is restored under exactly those bytes.
    const QByteArray copyPath = result.entries.constFirst().nativeTargetPath;
    const QByteArray sourcePath = entry.NativeSourceFile.isEmpty()
                                      ? QFile::encodeName(entry.SourceFile)
                                      : entry.NativeSourceFile;
    const TVerifyCode code = CompareWithCopy(sourcePath, copyPath, sourceBuffer, copyBuffer);
    ::unlink(copyPath.constData());
    return code;
}

TVerifyCode TVerification::CompareWithCopy(const QByteArray &nativeSourcePath,
                                           const QByteArray &nativeCopyPath, char *sourceBuffer,
                                           char *copyBuffer)
{
    const FileDescriptor copyFd(::open(nativeCopyPath.constData(), O_RDONLY | O_CLOEXEC));
    QFile copy;
    if (!copyFd.isValid() ||
        !copy.open(copyFd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return vcPending;
    const FileDescriptor sourceFd = openRegularFile(nativeSourcePath);
    QFile source;
    if (!sourceFd.isValid() ||
        !source.open(sourceFd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return vcSourceReadError;
    const qint64 size = source.size();
    if (size != copy.size())
        return vcMismatch;
    qint64 position = 0;
    while (position < size) {
        const qint64 sourceRead = source.read(sourceBuffer, BufferSize);
        const qint64 copyRead = copy.read(copyBuffer, BufferSize);
        if (sourceRead < 0 || copyRead < 0)
            return vcSourceReadError;
        if (sourceRead != copyRead || sourceRead == 0 ||
            std::memcmp(sourceBuffer, copyBuffer, size_t(sourceRead)) != 0)
            return vcMismatch;
        position += sourceRead;
    }
    return vcOk;
}
