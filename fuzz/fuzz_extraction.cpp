// Restoring a fuzzed archive into a folder of its own. Whatever the archive's names hold
// ("../", absolute paths, links, control characters, a name given twice as file and folder),
// nothing may be created or changed outside that folder, and no link may be left inside it.

#include "FuzzWorkspace.h"
#include "core/contents/ArchiveExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Answers every question so that as much as possible is written: replace all, one password.
class AnsweringDecisions final : public ExtractionDecisions
{
public:
    ReplaceAnswer replace(const ReplaceQuestion &) override { return ReplaceAnswer::ReplaceAll; }
    PasswordReply password(const QString &, bool, int) override
    {
        return {PasswordAnswer::Given, QStringLiteral("geheim"), false};
    }
};

QStringList entryNames(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzWorkspace::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The archive lies beside the target folder, so that a name climbing out of the target
    // would reach the archive's folder first.
    const QString base = FuzzWorkspace::folder() + QStringLiteral("/restore");
    const QString target = base + QStringLiteral("/target");
    QDir(target).removeRecursively();
    if (!QDir().mkpath(target))
        FuzzWorkspace::fail("target folder not made");
    const QStringList workspaceBefore = entryNames(FuzzWorkspace::folder());
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString archive = base + QStringLiteral("/archive.zip");
    if (FuzzWorkspace::writeInput(QStringLiteral("restore/archive.zip"), data, size) != archive)
        FuzzWorkspace::fail("archive not written where expected");

    ExtractionRequest request;
    request.archivePath = archive;
    request.targetFolder = target;
    request.overwrite = true;
    AnsweringDecisions decisions;
    (void)ArchiveExtractor::run(request, decisions);

    if (entryNames(base) != QStringList{QStringLiteral("archive.zip"), QStringLiteral("target")})
        FuzzWorkspace::fail("the extraction created something beside its target folder");
    if (entryNames(FuzzWorkspace::folder()) != workspaceBefore)
        FuzzWorkspace::fail("the extraction created something above its target folder");
    QFile written(archive);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != input)
        FuzzWorkspace::fail("the extraction changed the archive beside its target folder");
    QDirIterator it(target, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).isSymLink())
            FuzzWorkspace::fail("the extraction left a link in its target folder");
    }
    return 0;
}
