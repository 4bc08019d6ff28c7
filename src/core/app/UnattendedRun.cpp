#include "core/app/UnattendedRun.h"

#include "core/app/ExitCode.h"
#include "core/app/RunAftermath.h"
#include "core/app/StartupMessages.h"
#include "core/contents/TZipArchiv.h"
#include "core/engine/CancelSignal.h"
#include "core/engine/ConsoleRunObserver.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolListing.h"
#include "core/engine/TProtocolList.h"
#include "core/model/JobFile.h"
#include "core/model/TBackupJob.h"
#include "core/model/TLastBackupRegister.h"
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
        result = LoadJobFile(job, path, LastBackupRegister());
    } catch (const PackwartError &error) {
        // The file was never read, so it is not damaged: the system's reason says what is wrong.
        messages.append(QStringLiteral("Fehler!: ") + error.message());
        err << messages.last() << '\n';
        err.flush();
        return false;
    }
    if (result == JobFileLoad::NewerVersion)
        messages.append(MessageLine(MsgWrongVersionText()));
    else if (result == JobFileLoad::ReadError)
        messages.append(MessageLine(MsgReadErrorText(), {path}));
    if (result != JobFileLoad::Loaded)
        messages.append(MessageLine(MsgDateiFehlerhaftText(), {path}));
    for (const QString &message : messages)
        err << message << '\n';
    err.flush();
    return result == JobFileLoad::Loaded;
}

} // namespace

QString MissingRunFileText()
{
    return QStringLiteral("Fehler!: \"/a=\", \"--run\" und \"--run=\" brauchen den Namen einer "
                          "Packwart-Datei, es wurde aber keine angegeben.");
}

int RunUnattendedWithoutDisplay(const StartupOptions &options, QTextStream &out, QTextStream &err)
{
    const JobFileStart start = ResolveJobFileStart(options);
    if (start.kind == JobFileStart::Kind::None) {
        err << MissingRunFileText() << '\n';
        return int(ExitCode::Unusable);
    }
    if (start.kind == JobFileStart::Kind::WrongSuffix) {
        err << MessageLine(MsgSuffixFalschText(), {start.file}) << '\n';
        return int(ExitCode::Unusable);
    }

    // A log of many runs can be told apart by this line.
    const QDateTime started = QDateTime::currentDateTime();
    out << RunAftermath::StartLine(started, start.file) << '\n';
    out.flush();
    // Every run leaves its record, and one that did not end cleanly tells the desktop.
    const auto finished = [&](int exitCode, const QStringList &messages) {
        RunRecord record =
            RunAftermath::makeRecord(start.file, started, true, exitCode, ProtocolList(), messages);
        (void)RunAftermath::keep(record, ProtocolList(), &err);
        (void)RunAftermath::notify(record, QCoreApplication::applicationFilePath(),
                                   options.notifyAlways);
        return exitCode;
    };

    // SIGINT and SIGTERM cancel the run as "Abbrechen" does.
    installCancelSignals();
    LoadSettings();
    // An unreadable register starts empty; the save after the run replaces it.
    (void)LastBackupRegister().LoadRegister();
    TBackupJob job;
    QStringList loadMessages;
    if (!loadJob(job, start.file, err, loadMessages))
        return finished(int(ExitCode::Unusable), loadMessages);

    ConsoleRunObserver observer(&err);
    JobRun run(ProtocolList(), ZipArchiv(), Settings(), LastBackupRegister(),
               TLastBackupRegister::DefaultPath(), observer);
    const JobRun::Outcome outcome = run.RunAll(job);
    WriteProtocolListing(out, ProtocolList());
    for (const QString &failure : run.FailureMessages())
        err << failure << '\n';
    QStringList messages = run.FailureMessages();
    if (!run.CancelMessage().isEmpty()) {
        err << run.CancelMessage() << '\n';
        messages.append(run.CancelMessage());
    }
    err.flush();
    return finished(int(exitCodeOf(outcome)), messages);
}
