/*
 * Fills the dialogs of the main window once, in the constructor, so that whoever shows one later
 * supplies just the values for its %s places. The configure() helpers switch on the message look
 * and set type, title, lines and buttons; details that differ are set on the dialog afterwards.
 * Texts shared with the startup code arrive as a StartupMessage.
 */
#include "gui/app/MainMessages.h"

#include "core/app/ProgramTitle.h"
#include "core/app/StartupMessages.h"

namespace {

void configure(TExtDialog &dialog, TMsgDlgType type, const QString &title, const QStringList &lines,
               MsgDlgButtons buttons = MsgDlgBtn::mbOK, int defaultButton = 1)
{
    dialog.useMessageLook();
    dialog.DialogType = type;
    dialog.Title = title;
    dialog.Info = lines;
    dialog.BtnSystem = buttons;
    dialog.BtnDefault = defaultButton;
}

// For texts that come as a title with lines; these messages get the single OK button of the
// defaults above.
void configure(TExtDialog &dialog, TMsgDlgType type, const StartupMessage &message)
{
    configure(dialog, type, message.title, message.lines);
}

} // namespace

MainMessages::MainMessages(QObject *owner)
    : MsgWrongVersion(owner), MsgSuffixFalsch(owner), MsgDateiFehlerhaft(owner),
      MsgException(owner), DlgGeaendert(owner), MsgZipExists(owner), MsgKeinZipArchiv(owner),
      DlgZipDelete(owner), MsgReadError(owner)
{
    configure(MsgWrongVersion, TMsgDlgType::mtWarning, msgWrongVersionText());
    configure(MsgSuffixFalsch, TMsgDlgType::mtError, msgSuffixFalschText());
    configure(MsgDateiFehlerhaft, TMsgDlgType::mtError, msgDateiFehlerhaftText());
    // The first %s takes the error text and the second, after a blank line, the advice: the order
    // in which ErrorReport::report() passes them.
    configure(MsgException, TMsgDlgType::mtError, QStringLiteral("Schwerer Programm-Fehler"),
              {QStringLiteral("Im Programm trat folgender Fehler auf:"), QStringLiteral("%s"),
               QString(), QStringLiteral("%s")});
    MsgException.Bevel = TBevelSize::bsAll;
    MsgException.ModulSound = false;
    MsgException.Sound = false;
    // Cancel stands beside No so that the caller can tell dropping the changes from not going on
    // at all.
    configure(DlgGeaendert, TMsgDlgType::mtConfirmation, QString(),
              {QStringLiteral("Möchten Sie die Änderungen in %s speichern?")},
              MsgDlgBtn::mbYes | MsgDlgBtn::mbNo | MsgDlgBtn::mbCancel, 1);

    configure(MsgZipExists, TMsgDlgType::mtInformation, QStringLiteral("Hinweis!"),
              {QStringLiteral("Es gibt bereits Informationen zu einer"),
               QStringLiteral("Zip-Datei mit dem Namen"), QStringLiteral("\"%s\"!"), QString(),
               QStringLiteral("Versuchen Sie mit einem anderen Namen oder "),
               QStringLiteral("löschen Sie zunächst die anderen Informationen.")});
    configure(MsgKeinZipArchiv, TMsgDlgType::mtError, QStringLiteral("Fehler!"),
              {QStringLiteral("Das Inhaltverzeichnis des Zip-Archivs"), QStringLiteral("\"%s\""),
               QStringLiteral("konnte nicht gelesen werden."), QString(),
               QStringLiteral("Entweder handelt es sich nicht um ein Zip-Archiv"),
               QStringLiteral("oder das Archiv ist beschädigt.")});
    // Default button 2 instead of the usual 1, since Yes removes information from the job file.
    configure(DlgZipDelete, TMsgDlgType::mtConfirmation, QStringLiteral("Bestätigung?"),
              {QStringLiteral("Sollen die Informationen zur Zip-Datei "), QStringLiteral("\"%s\""),
               QStringLiteral("aus der Packwart-Datei entfernt werden?")},
              MsgDlgBtn::mbYes | MsgDlgBtn::mbNo, 2);
    // A separate choice within the same question: Yes alone concerns the entry in the job file,
    // the check box the archive on disk.
    DlgZipDelete.CheckBoxCaption =
        QStringLiteral("Das ggf. vorhandene Zip-Archiv mit den gepackten Daten ebenfalls löschen.");

    // Takes four values across two lines, in this order: program version, build date, Qt version,
    // libzip version.
    configure(MsgInfos, TMsgDlgType::mtInformation, QStringLiteral("Infos ..."),
              {programTitle(), QString(), QStringLiteral("Version %s, erstellt am %s"),
               QStringLiteral("Qt %s, libzip %s")});

    // A plain message box: the application title as caption, no icon, one OK button.
    MsgReadError.DialogType = TMsgDlgType::mtCustom;
    // Set field by field because configure() would switch on the message look; the buttons keep
    // the dialog's own defaults.
    MsgReadError.Title = msgReadErrorText().title;
    MsgReadError.Info = msgReadErrorText().lines;
    MsgReadError.Position = TDlgPos::poActiveCenter;
}
