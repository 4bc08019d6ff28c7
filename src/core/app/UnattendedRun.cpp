#include "core/app/UnattendedRun.h"

#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/app/StartupMessages.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/CancelSignal.h"
#include "core/engine/ConsoleRunObserver.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolListing.h"
#include "core/model/JobFile.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TBackupJob.h"
#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "core/util/PathUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {

// Reads the job file as the window would open it; false after the messages were written (to
// err and to messages, which the history keeps).
bool loadJob(TBackupJob &job, const QString &path, QTextStream &err, QStringList &messages)
{
    job.FileName = SplitPath(path).name;
    job.Unnamed = false;
    JobFileLoad result = JobFileLoad::ReadError;
    try {
        result = LoadJobFile(job, path, lastBackupRegister());
    } catch (const PackwartError &error) {
        // The file was never read, so it is not damaged: the system's reason says what is wrong.
        messages.append(QStringLiteral("Fehler!: ") + error.message());
        err << messages.last() << '\n';
        err.flush();
        return false;
    }
    if (result == JobFileLoad::NewerVersion)
        messages.append(messageLine(msgWrongVersionText()));
    else if (result == JobFileLoad::ReadError)
        messages.append(messageLine(msgReadErrorText(), {path}));
    if (result != JobFileLoad::Loaded)
        messages.append(messageLine(msgDateiFehlerhaftText(), {path}));
    for (const QString &message : messages)
        err << message << '\n';
    err.flush();
    return result == JobFileLoad::Loaded;
}

} // namespace

QString missingRunFileText()
{
    return QStringLiteral("Fehler!: \"/a=\", \"--run\" und \"--run=\" brauchen den Namen einer "
                          "Packwart-Datei, es wurde aber keine angegeben.");
}

int runUnattendedWithoutDisplay(const StartupOptions &options, QTextStream &out, QTextStream &err)
{
    const JobFileStart start = resolveJobFileStart(options);
    if (start.kind == JobFileStart::Kind::None) {
        err << missingRunFileText() << '\n';
        return int(ExitCode::Unusable);
    }
    if (start.kind == JobFileStart::Kind::WrongSuffix) {
        err << messageLine(msgSuffixFalschText(), {start.file}) << '\n';
        return int(ExitCode::Unusable);
    }

    // A log of many runs can be told apart by this line.
    const QDateTime started = QDateTime::currentDateTime();
    out << RunAftermath::startLine(started, start.file) << '\n';
    out.flush();
    // Every run leaves its record, and one that did not end cleanly tells the desktop.
    const auto finished = [&](int exitCode, const QStringList &messages) {
        RunRecord record =
            RunAftermath::makeRecord(start.file, started, true, exitCode, protocolList(), messages);
        (void)RunAftermath::keep(record, protocolList(), &err);
        (void)RunAftermath::notify(record, QCoreApplication::applicationFilePath(),
                                   options.notifyAlways);
        return exitCode;
    };

    // SIGINT and SIGTERM cancel the run as "Abbrechen" does.
    installCancelSignals();
    LoadSettings();
    // An unreadable register starts empty; the save after the run replaces it.
    (void)lastBackupRegister().LoadRegister();
    TBackupJob job;
    QStringList loadMessages;
    if (!loadJob(job, start.file, err, loadMessages))
        return finished(int(ExitCode::Unusable), loadMessages);

    ConsoleRunObserver observer(&err);
    JobRun run(protocolList(), ZipArchiv(), settings(), lastBackupRegister(),
               LastBackupRegister::defaultPath(), observer);
    const JobRun::Outcome outcome = run.runAll(job);
    writeProtocolListing(out, protocolList());
    for (const QString &failure : run.failureMessages())
        err << failure << '\n';
    QStringList messages = run.failureMessages();
    if (!run.cancelMessage().isEmpty()) {
        err << run.cancelMessage() << '\n';
        messages.append(run.cancelMessage());
    }
    err.flush();
    return finished(int(exitCodeOf(outcome)), messages);
}
