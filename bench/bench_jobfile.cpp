// links: core_model
// Writes a job file of one archive job over one folder (with subfolders, all files), so that the
// benchmarks time the program itself: packwart --run JOBFILE.
// Usage: bench_jobfile FOLDER ZIP JOBFILE [update] [verify]
#include "core/model/JobFile.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TBackupJob.h"
#include "core/model/TSourceFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_jobfile FOLDER ZIP JOBFILE [update] [verify]\n");
        return 2;
    }
    const QFileInfo zip(args.at(2));
    TBackupJob job;
    auto archiveJob = NewArchiveJob();
    archiveJob->ZipName = zip.fileName();
    archiveJob->TargetDir = zip.absolutePath() + QLatin1Char('/');
    archiveJob->AutoDate = false;
    archiveJob->CreateNew = !args.contains(QLatin1String("update"));
    archiveJob->Verify = args.contains(QLatin1String("verify"));
    TArchiveJob *added = addArchiveJob(job, std::move(archiveJob));
    TSourceFolder *folder =
        AddFolderSource(job, *added, QDir(args.at(1)).absolutePath(), QString());
    folder->Recursive = true;
    WriteJobFile(job, args.at(3));
    return 0;
}
