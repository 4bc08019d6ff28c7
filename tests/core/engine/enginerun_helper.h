#pragma once

#include "core/engine/RunObserver.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TArchiveJob;
struct TSourceFolder;
struct TSourceFile;

namespace EngineTest {

// Run observer that records what the engine shows; cancel and the moment before verification
// are scripted.
class ScriptedObserver : public RunObserver
{
public:
    void runStarted(const QString &, int) override {}
    void itemStarted(const QString &, const QString &) override {}
    void overallProgress(int) override {}
    void storedFile(const QString &storedName) override;
    void writeProgress(qint64, qint64) override {}
    void overallState(TProgressBarState state) override;
    void runFinished() override {}
    bool isCancelRequested() override;
    void statusShow(const QString &text) override { statusTexts.append(text); }
    void statusText(const QString &text) override;
    void statusHide() override { ++statusHides; }
    void lineStart(int) override {}
    void lineStep() override { ++lineSteps; }

    QStringList storedFiles;
    QStringList statusTexts;
    QList<TProgressBarState> states;
    int statusHides = 0;
    int lineSteps = 0;
    int cancelPolls = 0;
    // Asked on every cancel poll with the number of polls so far (1 for the first).
    std::function<bool(int poll)> cancelWhen;
    // Runs on every status text, that is for every file verified.
    std::function<void(const QString &text)> onStatusText;
    // Runs when the overall bar is paused, right before the verification.
    std::function<void()> beforeVerification;
    bool cancelled = false;
};

// A folder tree from a list of relative paths; a path ending in "/" is a folder, any other
// gets its own path as content.
void makeTree(const QString &base, const QStringList &paths);

std::unique_ptr<TArchiveJob> archiveJob(const QString &targetDir, const QString &zipName,
                                        bool createNew, bool verify);
TSourceFolder &addFolder(TArchiveJob &job, const QString &path, bool fullPaths = false,
                         const QString &wildcards = QString(), bool recursive = true);
TSourceFile &addFile(TArchiveJob &job, const QString &path, bool fullPaths = false);

// Sets a file's modification time.
void touch(const QString &path, const QDateTime &mtime);

} // namespace EngineTest
