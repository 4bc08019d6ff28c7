/*
 * Carries the user's side of deriving the source entries of a job from an existing archive: the
 * opening question, the folder prompts and the status window with its progress line.
 * DeriveSources() first waits for the folder list, if there is one, then calls
 * deriveFolderSources() and passes itself along to answer questions and show progress. Prompts go
 * through withStatusAside(), which hides the status window meanwhile and restores it from the
 * remembered text and the progress line's values.
 */
#include "gui/restore/SourceDerivationWindows.h"

#include "core/contents/TZipArchiv.h"
#include "core/model/TArchiveJob.h"
#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "core/util/TDirLoadThread.h"
#include "core/util/WaitForFolderList.h"
#include "gui/engine/TProgressLine.h"
#include "gui/util/TDlgSelectDirectory.h"

#include <QCoreApplication>
#include <QScopeGuard>

SourceDerivationWindows::SourceDerivationWindows(QWidget *owner)
    : DlgQuellenErmitteln(owner), m_status(progressLine()), m_selectQuellDir(owner)
{
    DlgQuellenErmitteln.useMessageLook();
    DlgQuellenErmitteln.DialogType = TMsgDlgType::mtConfirmation;
    DlgQuellenErmitteln.Title = QStringLiteral("Quellen-Informationen ...");
    // offerDerivation() supplies the values for the two %s in this order: archive name, then
    // folder.
    DlgQuellenErmitteln.Info = {
        QStringLiteral("Es wurde ein Zip-Archiv mit dem Namen \"%s\""),
        QStringLiteral("im Ordner \"%s\" gefunden."),
        QString(),
        QStringLiteral("Das Programm kann versuchen mit Hilfe der Informationen"),
        QStringLiteral("aus diesem Zip-Archiv, die Angaben bei \"Quellen\" zu erzeugen."),
        QString(),
        QStringLiteral("Je nach Anzahl der Dateien in diesem Zip-Archiv kann der"),
        QStringLiteral("Vorgang einige Minuten dauern."),
        QString(),
        QStringLiteral("Soll mit dem Erzeugen der Informationen begonnen werden?")};
    DlgQuellenErmitteln.BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    DlgQuellenErmitteln.BtnDefault = 1;
    // A cancelled selection becomes an empty string, which chooseFolder() takes as no answer. The
    // start folder is handed to the dialog in the same variable that receives the result.
    m_chooseFolder = [](const QString &prompt, const QString &start) {
        QString folder = start;
        return SelectDirectory(prompt, folder) ? folder : QString();
    };
}

bool SourceDerivationWindows::offerDerivation(const TArchiveJob &archiveJob)
{
    return DlgQuellenErmitteln.ExecuteFmt(
               {archiveJob.ZipName, ExcludeTrailingChar(archiveJob.TargetDir, PathDelimiter)}) ==
           TExtDialog::mrYes;
}

int SourceDerivationWindows::DeriveSources(TBackupJob &job, TArchiveJob &archiveJob,
                                           TDirLoadThread *folderList)
{
    // Guards run in reverse order on every way out, exceptions included: the start folder is
    // written back to the settings first, then the status window is hidden.
    const auto hideStatus = qScopeGuard([this] { m_status.hideStatus(); });
    if (folderList)
        waitForFolderList(*folderList);
    m_status.hideStatus();
    QString startFolder = settings().QuellenDir;
    const auto keepStartFolder =
        qScopeGuard([&startFolder] { settings().QuellenDir = startFolder; });
    // Without a folder list the search stays default-constructed. With one, the lambda keeps the
    // bare pointer, so the list has to live until the derivation returns.
    FolderCandidateSearch search;
    if (folderList)
        search = [folderList](const QString &path, const QString &file, QStringList &result) {
            return folderList->FindFolderCandidates(path, file, result);
        };
    return deriveFolderSources(QuellInfosList(), job, archiveJob, search, *this, startFolder);
}

void SourceDerivationWindows::waitForFolderList(TDirLoadThread &folderList)
{
    // The status window appears with the first progress report, so a wait that reports nothing
    // shows no window. That first report also sets the length of the progress line; later ones
    // only move the position. The result of the wait is discarded, and the derivation goes on in
    // either case.
    bool shown = false;
    (void)WaitForFolderList(folderList, [this, &shown](int scanned, int toScan) {
        if (!shown) {
            shown = true;
            showStatus(QStringLiteral("Ordnernamen werden geladen ..."));
            progressLine().start(toScan);
        }
        progressLine().setPosition(scanned);
        // The wait holds this thread, so the window can repaint only if events are handled here.
        // Other pending events run at this point too.
        QCoreApplication::processEvents();
    });
}

int SourceDerivationWindows::chooseCandidate(const QString &groupPath,
                                             const QStringList &candidates)
{
    return withStatusAside([&] { return m_selectQuellDir.Execute(groupPath, candidates); });
}

void SourceDerivationWindows::showStatus(const QString &text)
{
    // Kept so that withStatusAside() can show the same text again after a prompt.
    m_statusText = text;
    m_status.showStatus(text);
}

int SourceDerivationWindows::withStatusAside(const std::function<int()> &ask)
{
    if (!m_status.isVisible())
        return ask();
    // Both values are read before the window is hidden. If a prompt comes at position 12 of 40,
    // the guard shows the text again, starts the line with 40 and then sets it to 12, even when
    // the prompt throws.
    const int position = progressLine().Position();
    const int total = progressLine().total();
    m_status.hideStatus();
    const auto back = qScopeGuard([this, position, total] {
        m_status.showStatus(m_statusText);
        progressLine().start(total);
        progressLine().setPosition(position);
    });
    return ask();
}

bool SourceDerivationWindows::chooseFolder(FolderQuestion question, const QString &groupPath,
                                           QString &folder)
{
    const QString prompt =
        question == FolderQuestion::FilesWithoutPath
            ? QStringLiteral("Bei Dateien ohne Pfadangaben kann\nder korrekte Quell-Ordner "
                             "nicht ermittelt werden.\nBitte wählen die den Quell-Ordner aus:")
            : QStringLiteral("Die Pfadangabe \"") + groupPath +
                  QStringLiteral("\"\nkonnte in den vorhandenen Ordnern nicht gefunden "
                                 "werden.\nBitte wählen die den Quell-Ordner aus:");
    // withStatusAside() passes on only an int, so the folder leaves the lambda through this
    // variable and the returned 0 has no meaning.
    QString chosen;
    (void)withStatusAside([&] {
        chosen = m_chooseFolder(prompt, folder);
        return 0;
    });
    // The top node of the tree names no folder.
    if (chosen.isEmpty())
        return false;
    // The caller's folder serves as the start folder of the prompt and is overwritten only by a
    // real choice; on false it is unchanged.
    folder = chosen;
    return true;
}

void SourceDerivationWindows::startProgress(int groupCount)
{
    showStatus(QStringLiteral("Quellen-Informationen ermitteln ..."));
    progressLine().start(groupCount);
}

void SourceDerivationWindows::step()
{
    progressLine().step();
    // Lets the status window repaint between groups, since the derivation runs on this same
    // thread.
    QCoreApplication::processEvents();
}
