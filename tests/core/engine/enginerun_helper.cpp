/*
 * Records what an engine run reports and builds the trees and jobs such runs work on. The
 * observer's callbacks fill public lists and counters, and its optional hooks let a test step into
 * a run at a cancel poll, a status text or the pause of the overall bar. archiveJob makes a job
 * without sources; addFolder and addFile then fill it and hand back what they added, so that a
 * test can set further options.
 */
#include "enginerun_helper.h"

#include "common/TestFiles.h"
#include "core/model/TArchiveJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace EngineTest {

void ScriptedObserver::storedFile(const QString &storedName)
{
    storedFiles.append(storedName);
}

void ScriptedObserver::statusText(const QString &text)
{
    statusTexts.append(text);
    if (onStatusText)
        onStatusText(text);
}

void ScriptedObserver::overallState(TProgressBarState state)
{
    states.append(state);
    if (state == TProgressBarState::pbsPaused && beforeVerification)
        beforeVerification();
}

bool ScriptedObserver::isCancelRequested()
{
    ++cancelPolls;
    // Once cancelled is true the hook is not asked again and the answer stays true, but polls are
    // still counted.
    if (!cancelled && cancelWhen && cancelWhen(cancelPolls))
        cancelled = true;
    return cancelled;
}

void makeTree(const QString &base, const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString full = base + QLatin1Char('/') + path;
        if (path.endsWith(QLatin1Char('/'))) {
            // On failure QVERIFY leaves only this function; the calling test goes on.
            QVERIFY(QDir().mkpath(full));
            continue;
        }
        TestFiles::writeFile(full, path.toUtf8());
    }
}

std::unique_ptr<TArchiveJob> archiveJob(const QString &targetDir, const QString &zipName,
                                        bool createNew, bool verify)
{
    auto job = NewArchiveJob();
    job->ZipName = zipName;
    // An empty targetDir becomes "/" here, so a job without a target needs the field cleared
    // afterwards.
    job->TargetDir =
        targetDir.endsWith(QLatin1Char('/')) ? targetDir : targetDir + QLatin1Char('/');
    job->AutoDate = false;
    job->CreateNew = createNew;
    job->Verify = verify;
    return job;
}

TSourceFolder &addFolder(TArchiveJob &job, const QString &path, bool fullPaths,
                         const QString &wildcards, bool recursive)
{
    auto folder = NewSourceFolder();
    folder->Path = path;
    folder->FullPaths = fullPaths;
    folder->AllFiles = wildcards.isEmpty();
    folder->Wildcards = wildcards;
    folder->Recursive = recursive;
    job.Folders.push_back(std::move(folder));
    return *job.Folders.back();
}

TSourceFile &addFile(TArchiveJob &job, const QString &path, bool fullPaths)
{
    auto file = NewSourceFile();
    file->Path = path;
    file->FullPaths = fullPaths;
    job.Files.push_back(std::move(file));
    return *job.Files.back();
}

void touch(const QString &path, const QDateTime &mtime)
{
    QFile file(path);
    // ReadWrite keeps the content, but makes a missing file.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
}

} // namespace EngineTest
