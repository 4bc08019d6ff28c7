#pragma once

#include "gui/settings/TemplateMessages.h"

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTableView;
class TDlgNeueVorlage;
class TDlgSelectTyps;
class TemplateGridModel;

// "Platzhalter-Vorlagen bearbeiten ...": edits the wildcard templates of the settings on a
// private copy, which replaces them only when the changes are taken over.
class TDlgVorlagen : public QDialog
{
    Q_OBJECT

public:
    TDlgVorlagen(TDlgSelectTyps &survey, QWidget *parent = nullptr);
    ~TDlgVorlagen() override;

    // folder: of the current folder source (empty without one), where wildcards are picked
    // from file types. wildcards: in (prefilled into a new template with create), out as the
    // wildcards of the template chosen with "Markierte Vorlage verwenden". Returns true when
    // changes were taken over into the settings' templates.
    bool Execute(const QString &folder, QString &wildcards, bool create);

    // The line that tells where templates are kept for the next start; the help page says it too.
    static QString keptWithOptionsText();

private:
    bool newTemplate(const QString &wildcards);
    QString checkEdit(int row, int column, const QString &typed);
    void sortKeepingCurrent();
    void selectRow(int row);
    void updateButtons();
    void addRowButtons();
    void btnNeuClick();
    void btnLoeschenClick();
    void pickWildcards(int row);
    int currentRow() const;

    TDlgSelectTyps &m_survey;
    TDlgNeueVorlage *m_newTemplate = nullptr;
    TemplateMessages m_messages;
    QStringList m_lines; // the private copy, unsorted until the grid sorts it
    QString m_folder;
    TemplateGridModel *m_model = nullptr;

    // Found by these names as object names, too (tests).
    QTableView *IGSuffixes = nullptr;
    QPushButton *BtnVerwenden = nullptr;
    QPushButton *BtnNeu = nullptr;
    QPushButton *BtnLoeschen = nullptr;
    QLabel *LbGespeichert = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};
