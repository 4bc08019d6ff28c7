#include "gui/restore/ExtractionWindows.h"

#include "core/contents/QueuedExtractionDecisions.h"
#include "core/contents/TZipArchiv.h"
#include "core/settings/TSettings.h"
#include "core/util/WorkerThread.h"
#include "gui/engine/TProgressLine.h"

#include <QScopeGuard>

ExtractionWindows::ExtractionWindows(QWidget *owner)
    : MsgNichtExtrahiert(owner), MsgExtrahiert(owner), m_extract(owner), m_replace(owner),
      m_password(owner), m_status(progressLine())
{
    MsgNichtExtrahiert.useMessageLook();
    MsgNichtExtrahiert.DialogType = TMsgDlgType::mtError;
    MsgNichtExtrahiert.Title = QStringLiteral("Fehler!");
    MsgNichtExtrahiert.Info = {QStringLiteral("%s")};
    MsgExtrahiert.useMessageLook();
    MsgExtrahiert.DialogType = TMsgDlgType::mtInformation;
    MsgExtrahiert.Title = QStringLiteral("Extrahieren");
    MsgExtrahiert.Info = {QStringLiteral("%s")};
}

QString ExtractionWindows::extractToCaption()
{
    return QStringLiteral("Extrahieren &nach ") + settings().ZielDir;
}

bool ExtractionWindows::AcInhExtrahierenExecute(const QString &archivePath,
                                                const QStringList &markedNames)
{
    if (!m_extract.Execute(!markedNames.isEmpty()))
        return false;
    const TSettings &settings = ::settings();
    ExtractionRequest request;
    request.archivePath = archivePath;
    request.targetFolder = settings.ZielDir;
    request.overwrite = settings.Ueberschreiben;
    request.skipOlder = settings.Ueberspringen;
    request.usePaths = settings.Pfadangaben;
    int knownTotal = 0;
    if (settings.AlleDateien) {
        request.selection = ExtractionRequest::Selection::All;
        knownTotal = int(ZipArchiv().EntryCount());
    } else if (settings.AusgewDateien) {
        request.selection = ExtractionRequest::Selection::Marked;
        request.markedNames = markedNames;
        knownTotal = int(markedNames.size());
    } else {
        request.selection = ExtractionRequest::Selection::Patterns;
        request.patterns = ArchiveExtractor::splitPatterns(settings.NurDateien);
    }
    run(request, knownTotal);
    return true;
}

void ExtractionWindows::AcInhExtrahierenNachExecute(const QString &archivePath,
                                                    const QStringList &markedNames)
{
    const TSettings &settings = ::settings();
    ExtractionRequest request;
    request.archivePath = archivePath;
    request.targetFolder = settings.ZielDir;
    request.selection = ExtractionRequest::Selection::Marked;
    request.markedNames = markedNames;
    request.overwrite = false; // never without asking here, whatever the dialog holds
    request.skipOlder = settings.Ueberspringen;
    request.usePaths = settings.Pfadangaben;
    run(request, int(markedNames.size()));
}

void ExtractionWindows::run(const ExtractionRequest &request, int knownTotal)
{
    m_password.forgetPassword();
    // The other windows take no input while the restore writes: the contents page it restores
    // from and the job it belongs to must stay as they are, and no second run may start.
    m_status.setWindowModality(Qt::ApplicationModal);
    const auto hideStatus = qScopeGuard([this] {
        m_status.hideStatus();
        m_status.setWindowModality(Qt::NonModal);
    });
    m_status.showStatus(QStringLiteral("Extrahieren ..."));
    if (knownTotal > 0)
        progressLine().start(knownTotal);
    // The restore runs on a thread of its own, so that the status window paints and no window
    // event runs inside it; its questions come back to this thread.
    QueuedExtractionDecisions queued(*this, &m_status);
    runOnWorkerThread([&] { m_outcome = ArchiveExtractor::run(request, queued); });
    queued.rethrowFailure();
    m_status.hideStatus();
    // Every restore ends with its outcome, a whole failure as much as a good one.
    TExtDialog &message = m_outcome.hasProblem() ? MsgNichtExtrahiert : MsgExtrahiert;
    message.ExecuteFmt({m_outcome.reportText(request.archivePath, request.targetFolder)});
}

ReplaceAnswer ExtractionWindows::replace(const ReplaceQuestion &question)
{
    // Only a file of the archive on the contents page is asked for; a directory of another
    // archive cannot describe the new file.
    const TZipEntry *entry = ZipArchiv().FindEntry(question.targetPath);
    if (!entry)
        return ReplaceAnswer::Skip;
    const auto statusBack = stepAsideForPrompt();
    return m_replace.Execute(question.targetPath, question.newSize, question.newModified);
}

PasswordReply ExtractionWindows::password(const QString &entryName, bool wrongBefore, int maxLength)
{
    PasswordReply reply;
    const auto statusBack = stepAsideForPrompt();
    reply.answer = m_password.Execute(wrongBefore ? TDlgPassword::Attempt::AfterWrong
                                                  : TDlgPassword::Attempt::First,
                                      entryName, maxLength, reply.password);
    return reply;
}

void ExtractionWindows::started(int total)
{
    // The directory in memory knows how many entries the patterns select.
    progressLine().start(total);
}

void ExtractionWindows::entryStarted(int number, const QString &statusText)
{
    m_status.setText(statusText);
    progressLine().setPosition(number);
}
