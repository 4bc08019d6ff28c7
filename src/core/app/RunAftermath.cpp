/*
 * Turns the end of a backup run into a history record, a desktop notice and short German texts,
 * with the exit code deciding the wording. The unattended run passes one record through
 * makeRecord, keep and notify in that order. Answering a notice takes two more processes: notify
 * starts the program with notificationActionSwitch, waitForNotificationAction waits there for the
 * click and then starts the program with showRunSwitch to open the protocol.
 */
#include "core/app/RunAftermath.h"

#include "core/app/ExitCode.h"
#include "core/engine/JobRun.h"
#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolListing.h"
#include "core/history/RunHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>

namespace RunAftermath {

namespace {

// The notice is sent with this key in one process and the answer is compared with it in another,
// so both must use the same text.
const QString ProtocolAction = QStringLiteral("protocol");

} // namespace

bool isFailure(int exitCode)
{
    // Every code but the two named here counts as a failure, so a cancelled run and a code unknown
    // to this program do too.
    return exitCode != int(exitCodeOf(JobRun::Outcome::Completed)) &&
           exitCode != int(exitCodeOf(JobRun::Outcome::Problems));
}

QString resultText(int exitCode)
{
    if (exitCode == int(exitCodeOf(JobRun::Outcome::Completed)))
        return QStringLiteral("erfolgreich");
    if (exitCode == int(exitCodeOf(JobRun::Outcome::Problems)))
        return QStringLiteral("mit Problemen");
    return QStringLiteral("fehlgeschlagen (%1)").arg(exitCode);
}

QString exitCodeMeaning(int exitCode)
{
    using Outcome = JobRun::Outcome;
    if (exitCode == int(exitCodeOf(Outcome::Completed)))
        return QStringLiteral("alle Zip-Archive geschrieben");
    if (exitCode == int(exitCodeOf(Outcome::Problems)))
        return QStringLiteral("alle Zip-Archive geschrieben, aber mit Problemen");
    if (exitCode == int(ExitCode::Unusable))
        return QStringLiteral("nichts ausgeführt, die Packwart-Datei konnte nicht ausgeführt "
                              "werden");
    if (exitCode == int(exitCodeOf(Outcome::ArchiveNotWritten)))
        return QStringLiteral("mindestens ein Zip-Archiv konnte nicht geschrieben werden");
    if (exitCode == int(exitCodeOf(Outcome::Cancelled)))
        return QStringLiteral("abgebrochen, das Zip-Archiv ist unverändert");
    // Reached by a code that matches none of the cases above; notice() then shows this text with
    // the number.
    return QStringLiteral("unbekannter Rückgabewert");
}

// A relative job path is resolved against the current folder and cleaned: "./a/../job.pwk" started
// in /home/x is recorded as /home/x/job.pwk.
RunRecord makeRecord(const QString &jobFile, const QDateTime &started, bool unattended,
                     int exitCode, const ProtocolList &protocol, const QStringList &messages)
{
    RunRecord record;
    record.started = started;
    // The end time is the moment of this call, so call it as soon as the run is over; anything
    // done in between would count as part of the run.
    record.ended = QDateTime::currentDateTime();
    // A job that was never saved has no file.
    if (!jobFile.isEmpty())
        record.jobFile = QDir::cleanPath(QFileInfo(jobFile).absoluteFilePath());
    record.host = QSysInfo::machineHostName();
    record.unattended = unattended;
    record.exitCode = exitCode;
    record.messages = messages;
    record.takeProtocol(protocol);
    return record;
}

bool keep(RunRecord &record, const ProtocolList &protocol, QTextStream *err)
{
    QString error;
    if (RunHistory().add(record, protocol, &error))
        return true;
    if (err) {
        *err << "Der Lauf konnte nicht in den Verlauf eingetragen werden: " << error << '\n';
        err->flush();
    }
    return false;
}

DesktopNotifier::Notice notice(const RunRecord &record)
{
    DesktopNotifier::Notice notice;
    const bool failure = isFailure(record.exitCode);
    notice.title = (failure                ? QStringLiteral("Sicherung fehlgeschlagen")
                    : record.exitCode == 0 ? QStringLiteral("Sicherung abgeschlossen")
                                           : QStringLiteral("Sicherung mit Problemen")) +
                   QStringLiteral(": ") + record.jobName();
    notice.body = record.summary + QLatin1Char('\n') +
                  QStringLiteral("Rückgabewert %1: %2")
                      .arg(record.exitCode)
                      .arg(exitCodeMeaning(record.exitCode));
    notice.critical = failure;
    // Without an id there is no stored run that "--show-run" could open, so the notice gets no
    // button.
    if (!record.id.isEmpty()) {
        notice.actionKey = ProtocolAction;
        notice.actionCaption = QStringLiteral("Protokoll anzeigen");
    }
    return notice;
}

// Exit code 0 stays silent unless always is set, while any other code gets as far as the session
// bus check. The waiting process is started only when the record has an id and the server offers
// actions; otherwise it would wait for a click that cannot come.
bool notify(const RunRecord &record, const QString &program, bool always)
{
    if ((record.exitCode == 0 && !always) || !DesktopNotifier::sessionBusAvailable())
        return false;
    DesktopNotifier notifier;
    if (!notifier.show(notice(record)))
        return false;
    // The run ends now; a process of its own waits for the user's answer to the notice.
    if (!record.id.isEmpty() && notifier.serverOffersActions())
        QProcess::startDetached(
            program, {notificationActionSwitch(), QString::number(notifier.id()), record.id});
    return true;
}

QString startLine(const QDateTime &started, const QString &jobFile)
{
    // The path is built as in makeRecord, so the log and the history name the same file as long as
    // the current folder stays the same.
    return QStringLiteral("Sicherungslauf gestartet: ") + started.toString(Qt::ISODate) +
           QLatin1Char('\t') +
           escapedProtocolField(QDir::cleanPath(QFileInfo(jobFile).absoluteFilePath()));
}

QString failureBarText(const RunRecord &record)
{
    // One arg() call with all the values fills the places in a single pass, so a job name that
    // contains "%2" is not taken for a placeholder.
    return QStringLiteral("Die Sicherung „%1“ vom %2 %3")
        .arg(record.jobName(), record.started.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
             isFailure(record.exitCode) ? QStringLiteral("ist fehlgeschlagen.")
                                        : QStringLiteral("hatte Probleme."));
}

// StartupOptions takes its switch names from this function and the next, so the command line
// written here and the one parsed there stay in step.
QString notificationActionSwitch()
{
    return QStringLiteral("--notification-action");
}

QString showRunSwitch()
{
    return QStringLiteral("--show-run");
}

int waitForNotificationAction(uint id, const QString &recordId, const QString &program)
{
    // The id comes from the command line and is passed on to another process, so it is checked
    // before anything is watched or started.
    if (!RunHistory::isValidId(recordId))
        return int(ExitCode::Unusable);
    DesktopNotifier notifier;
    notifier.watch(id);
    QEventLoop loop;
    QObject::connect(&notifier, &DesktopNotifier::actionInvoked, &loop, [&](const QString &key) {
        // Any action ends the wait, but only the protocol action opens the window.
        if (key == ProtocolAction)
            QProcess::startDetached(program, {showRunSwitch(), recordId});
        loop.quit();
    });
    // A notice closed without an answer must end the loop too, or this process would stay behind.
    QObject::connect(&notifier, &DesktopNotifier::closed, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

} // namespace RunAftermath
