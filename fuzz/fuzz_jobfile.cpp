// A job file is outside input: it is opened from any folder, sent by mail, edited by hand.
// Reading must never crash, never allocate more than the file holds, and what it reads must
// survive a save: saving a loaded job and loading the result gives the same file again.

#include "FuzzWorkspace.h"
#include "core/model/JobFile.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/model/TSourceFile.h"
#include "core/model/TSourceFolder.h"

#include <QFile>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        FuzzWorkspace::fail("saved job file not readable");
    return file.readAll();
}

// Every path the rest of the program hands to the system must be one the system reads whole.
void checkPaths(const TBackupJob &job)
{
    for (const auto &archiveJob : job.ArchiveJobs) {
        bool nul = archiveJob->ZipName.contains(QChar(0)) ||
                   archiveJob->TargetDir.contains(QChar(0)) ||
                   archiveJob->Separator.contains(QChar(0));
        for (const auto &folder : archiveJob->Folders)
            nul = nul || folder->Path.contains(QChar(0));
        for (const auto &file : archiveJob->Files)
            nul = nul || file->Path.contains(QChar(0));
        if (nul)
            FuzzWorkspace::fail("a path read from a job file holds NUL");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzWorkspace::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzWorkspace::writeInput(QStringLiteral("input.kpw"), data, size);
    const LastBackupRegister noBackups;
    TBackupJob job;
    if (LoadJobFile(job, input, noBackups) != JobFileLoad::Loaded)
        return 0;
    checkPaths(job);

    const QString saved = FuzzWorkspace::folder() + QStringLiteral("/saved.kpw");
    WriteJobFile(job, saved);
    const QByteArray first = fileBytes(saved);
    TBackupJob reloaded;
    if (LoadJobFile(reloaded, saved, noBackups) != JobFileLoad::Loaded)
        FuzzWorkspace::fail("a saved job file does not load");
    WriteJobFile(reloaded, saved);
    if (fileBytes(saved) != first)
        FuzzWorkspace::fail("a loaded job file changes between two saves");
    return 0;
}
