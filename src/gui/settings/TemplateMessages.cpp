/*
 * Sets up the texts, icons and buttons of the template dialogs' messages once, so that callers
 * only execute them. Four are warnings with a single OK, built by makeError; the other two are
 * yes/no questions whose answer the caller compares with mrYes. Texts containing %s are meant for
 * ExecuteFmt, with one argument for each %s.
 */
#include "gui/settings/TemplateMessages.h"

namespace {

// Holds what the warnings have in common, so that they differ only in their lines.
void makeError(TExtDialog &dialog, const QStringList &lines)
{
    dialog.useMessageLook();
    dialog.DialogType = TMsgDlgType::mtWarning;
    dialog.Title = QStringLiteral("Fehler!");
    dialog.BtnSystem = MsgDlgBtn::mbOK;
    dialog.Info = lines;
}

} // namespace

TemplateMessages::TemplateMessages(QObject *owner)
    : MsgLeererBez(owner), MsgDoppelterBez(owner), MsgKeinPlatzhalter(owner),
      MsgGleichImNamen(owner), DlgLoeschen(owner), DlgAenderungen(owner)
{
    makeError(MsgLeererBez, {QStringLiteral("Ein leerer \"Vorlagen-Namen\" ist nicht erlaubt!"),
                             QString(), QStringLiteral("Bitte geben Sie einen Namen ein.")});
    // Shown with the trimmed input: typing " Bilder " for a name already taken reports "Bilder".
    makeError(MsgDoppelterBez,
              {QStringLiteral("Ein Vorlagen-Name \"%s\" gibt es bereits."), QString(),
               QStringLiteral("Die Vorlagen-Namen müssen eindeutig sein,"),
               QStringLiteral("bitte ändern Sie daher Ihre Eingabe.")});
    makeError(MsgKeinPlatzhalter, {QStringLiteral("Es wurden keine Platzhalter angegeben!"),
                                   QString(), QStringLiteral("Bitte geben Sie etwas ein.")});
    makeError(MsgGleichImNamen,
              {QStringLiteral("Ein Vorlagen-Name darf kein \"=\" enthalten!"), QString(),
               QStringLiteral("Bitte ändern Sie daher Ihre Eingabe.")});

    // Set up by hand, as makeError would give it a warning icon and only an OK button. Unlike the
    // other messages it does not take the message look and names its position itself.
    DlgLoeschen.DialogType = TMsgDlgType::mtConfirmation;
    DlgLoeschen.Title = QStringLiteral("Löschen?");
    DlgLoeschen.BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    DlgLoeschen.Position = TDlgPos::poScreenCenter;
    DlgLoeschen.Info = {QStringLiteral("Soll die Vorlage \"%s\" wirklich gelöscht werden?")};

    DlgAenderungen.useMessageLook();
    DlgAenderungen.DialogType = TMsgDlgType::mtConfirmation;
    DlgAenderungen.Title = QStringLiteral("Änderungen übernehmen?");
    DlgAenderungen.BtnSystem = MsgDlgBtn::mbYes | MsgDlgBtn::mbNo;
    DlgAenderungen.Info = {
        QStringLiteral("Sollen die Änderungen an den Vorlagen übernommen werden?")};
}
