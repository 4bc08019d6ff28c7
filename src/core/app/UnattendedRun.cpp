#include "core/app/UnattendedRun.h"

#include "core/app/ExitCode.h"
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

#include <QTextStream>

namespace {

// Reads the job file as the window would open it; false after the messages were written.
bool loadJob(TBackupJob &job, const QString &path, QTextStream &err)
{
    job.FileName = SplitPath(path).name;
    job.Unnamed = false;
    JobFileLoad result = JobFileLoad::ReadError;
    try {
        result = LoadJobFile(job, path, LastBackupRegister());
    } catch (const PackwartError &error) {
        // The file was never read, so it is not damaged: the system's reason says what is wrong.
        err << QStringLiteral("Fehler!: ") << error.message() << '\n';
        err.flush();
        return false;
    }
    if (result == JobFileLoad::NewerVersion)
        err << MessageLine(MsgWrongVersionText()) << '\n';
    else if (result == JobFileLoad::ReadError)
        err << MessageLine(MsgReadErrorText(), {path}) << '\n';
    if (result != JobFileLoad::Loaded)
        err << MessageLine(MsgDateiFehlerhaftText(), {path}) << '\n';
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

    // SIGINT and SIGTERM cancel the run as "Abbrechen" does.
    installCancelSignals();
    LoadSettings();
    // An unreadable register starts empty; the save after the run replaces it.
    (void)LastBackupRegister().LoadRegister();
    TBackupJob job;
    if (!loadJob(job, start.file, err))
        return int(ExitCode::Unusable);

    ConsoleRunObserver observer(&err);
    JobRun run(ProtocolList(), ZipArchiv(), Settings(), LastBackupRegister(),
               TLastBackupRegister::DefaultPath(), observer);
    const JobRun::Outcome outcome = run.RunAll(job);
    WriteProtocolListing(out, ProtocolList());
    for (const QString &failure : run.FailureMessages())
        err << failure << '\n';
    if (!run.CancelMessage().isEmpty())
        err << run.CancelMessage() << '\n';
    err.flush();
    return int(exitCodeOf(outcome));
}
