#pragma once

#include "core/history/RunRecord.h"
#include "core/notify/DesktopNotifier.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QTextStream;
class ProtocolList;

// What every run leaves behind when it ends: its record in the history and, for an unattended
// run that failed or had problems, a desktop notification. Window and unattended run share it.
namespace RunAftermath {

// The German meaning of an exit code of a backup run ("mindestens ein Zip-Archiv ...").
QString exitCodeMeaning(int exitCode);
// The same in a word or two for a list: "erfolgreich", "mit Problemen", "fehlgeschlagen (3)".
QString resultText(int exitCode);
// Whether the exit code tells of a run that failed rather than one with problems.
bool isFailure(int exitCode);

// A record of the run of jobFile that started at started and ends now.
RunRecord makeRecord(const QString &jobFile, const QDateTime &started, bool unattended,
                     int exitCode, const ProtocolList &protocol, const QStringList &messages);
// Writes the record to the history; a history that cannot be written is told on err (when
// given) and never changes the run's outcome.
bool keep(RunRecord &record, const ProtocolList &protocol, QTextStream *err);

// The notification of a run: "Sicherung fehlgeschlagen" / "Sicherung mit Problemen" with the
// job's name, the summary and the meaning of the exit code, and the action "Protokoll anzeigen".
DesktopNotifier::Notice notice(const RunRecord &record);
// Shows the notice of an unattended run that did not end cleanly (and of every run when
// always is set). When the server offers actions, a detached process of the program waits for
// "Protokoll anzeigen" (program: the path of the program). False when nothing was shown.
bool notify(const RunRecord &record, const QString &program, bool always = false);

// The line that starts the console protocol of an unattended run.
QString startLine(const QDateTime &started, const QString &jobFile);
// "Die Sicherung „NAME“ vom 14.12.2026 01:30 ist fehlgeschlagen." (or "hatte Probleme.")
QString failureBarText(const RunRecord &record);

// The switch of the process that waits for the action of a notice: --notification-action ID RECORD
QString notificationActionSwitch();
// The switch that opens the window on a record's protocol: --show-run RECORD
QString showRunSwitch();
// Waits for the action of notice id and then opens the program on the record. Needs a
// QCoreApplication; returns when the notice was used or closed.
int waitForNotificationAction(uint id, const QString &recordId, const QString &program);

} // namespace RunAftermath
