/*
 * Edits the template lines in m_lines, which Execute fills from the settings and writes back on
 * OK, or after a yes to the question that follows "Markierte Vorlage verwenden". Typed changes
 * come through the grid model, which asks checkEdit for the new line; the buttons change m_lines
 * directly. Such a direct change has to be followed by reload(), whose reset rebuilds the row
 * buttons and drops the current row, so selectRow comes after it. m_folder is set anew by each
 * Execute and carries the folder from one pick to the next.
 */
#include "gui/settings/TDlgVorlagen.h"

#include "core/settings/TSettings.h"
#include "core/settings/TemplateList.h"
#include "core/util/TextUtils.h"
#include "gui/help/HelpWindow.h"
#include "gui/settings/TDlgNeueVorlage.h"
#include "gui/settings/TDlgSelectTyps.h"
#include "gui/settings/TemplateGridModel.h"
#include "gui/util/DialogShowHook.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The dialog's result when "Markierte Vorlage verwenden" closed it.
constexpr int UseTemplateResult = 2;

} // namespace

TDlgVorlagen::TDlgVorlagen(TDlgSelectTyps &survey, QWidget *parent)
    : QDialog(parent), m_survey(survey), m_messages(this)
{
    setWindowTitle(QStringLiteral("Platzhalter-Vorlagen bearbeiten ..."));
    m_newTemplate = new TDlgNeueVorlage(survey, this);
    m_model = new TemplateGridModel(m_lines, this);
    // Until this check is set the model refuses every edit, and its empty answer means refused.
    m_model->setEditCheck([this](int row, int column, const QString &typed) {
        return checkEdit(row, column, typed);
    });

    IGSuffixes = new QTableView(this);
    IGSuffixes->setObjectName(QStringLiteral("IGSuffixes"));
    IGSuffixes->setModel(m_model);
    IGSuffixes->setSelectionBehavior(QAbstractItemView::SelectRows);
    IGSuffixes->setSelectionMode(QAbstractItemView::SingleSelection);
    IGSuffixes->verticalHeader()->hide();
    IGSuffixes->setColumnWidth(TemplateGridModel::NameColumn, 100);
    IGSuffixes->setColumnWidth(TemplateGridModel::WildcardsColumn, 200);
    IGSuffixes->setColumnWidth(TemplateGridModel::ButtonColumn, 90);
    // Together with the fixed mode below this holds the button column at its 90 pixels when the
    // dialog is resized.
    IGSuffixes->horizontalHeader()->setStretchLastSection(false);
    IGSuffixes->horizontalHeader()->setSectionResizeMode(TemplateGridModel::ButtonColumn,
                                                         QHeaderView::Fixed);
    IGSuffixes->horizontalHeader()->setMinimumSectionSize(50);
    IGSuffixes->setTextElideMode(Qt::ElideRight);
    IGSuffixes->setWordWrap(false);

    BtnVerwenden = new QPushButton(QStringLiteral("Markierte Vorlage verwenden"), this);
    BtnVerwenden->setObjectName(QStringLiteral("BtnVerwenden"));
    BtnNeu = new QPushButton(QStringLiteral("&Neue Vorlage"), this);
    BtnNeu->setObjectName(QStringLiteral("BtnNeu"));
    BtnLoeschen = new QPushButton(QStringLiteral("Markierte Vorlage löschen"), this);
    BtnLoeschen->setObjectName(QStringLiteral("BtnLoeschen"));
    auto *actions = new QVBoxLayout;
    actions->addWidget(BtnVerwenden);
    actions->addSpacing(12);
    actions->addWidget(BtnNeu);
    actions->addWidget(BtnLoeschen);
    actions->addStretch(1);
    auto *content = new QHBoxLayout;
    content->addWidget(IGSuffixes, 1);
    content->addLayout(actions);

    // Templates are written with the other settings, which only the options dialog's OK saves:
    // without this line a user would lose them at the next start unawares.
    LbGespeichert = new QLabel(keptWithOptionsText(), this);
    LbGespeichert->setObjectName(QStringLiteral("LbGespeichert"));
    LbGespeichert->setWordWrap(true);

    Buttons = HelpWindow::createDialogButtons(this, QStringLiteral("vorlagen"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(content, 1);
    layout->addWidget(LbGespeichert);
    layout->addWidget(Buttons);
    resize(620, 320);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The value 2 differs from QDialog's Rejected (0) and Accepted (1), so Execute can tell this
    // way of closing from the other two.
    connect(BtnVerwenden, &QPushButton::clicked, this, [this] { done(UseTemplateResult); });
    connect(BtnNeu, &QPushButton::clicked, this, &TDlgVorlagen::btnNeuClick);
    connect(BtnLoeschen, &QPushButton::clicked, this, &TDlgVorlagen::btnLoeschenClick);
    // setModel has already connected the view's own reset, which drops the old index widgets.
    // Connected later, addRowButtons runs after it and its new buttons stay.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDlgVorlagen::addRowButtons);
    connect(m_model, &TemplateGridModel::nameChanged, this, &TDlgVorlagen::sortKeepingCurrent);
    // The selection model belongs to the model set above; another setModel would bring a new one
    // without this connection.
    connect(IGSuffixes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDlgVorlagen::updateButtons);
}

TDlgVorlagen::~TDlgVorlagen() = default;

QString TDlgVorlagen::keptWithOptionsText()
{
    return QStringLiteral("Vorlagen bleiben über das Programmende hinaus erhalten, wenn Sie "
                          "danach „Extras → Optionen ...“ mit OK bestätigen.");
}

// On OK or Cancel wildcards keeps the caller's text; it is replaced for a chosen template and
// cleared when the new template asked for by create is cancelled.
bool TDlgVorlagen::Execute(const QString &folder, QString &wildcards, bool create)
{
    m_folder = folder;
    m_lines = settings().Templates;
    m_model->reload();
    selectRow(m_lines.isEmpty() ? -1 : 0);
    // Cancelling the new template ends the whole call, and the editor itself is never shown.
    if (create) {
        if (!newTemplate(wildcards)) {
            wildcards.clear();
            return false;
        }
    }
    updateButtons();
    Buttons->button(QDialogButtonBox::Ok)->setFocus();
    const int result = execDialog(*this);
    if (result == UseTemplateResult) {
        const int row = currentRow();
        // Filled in before the question about the changes, so the caller gets the chosen wildcards
        // even when the result is false because nothing changed or the user declined.
        wildcards = row >= 0 ? templateWildcards(m_lines.at(row)) : QString();
        // The texts are compared first, so the question appears only when the copy differs. A
        // different order of the lines counts as a difference, too.
        if (linesToText(m_lines) == linesToText(settings().Templates) ||
            m_messages.DlgAenderungen.Execute() != TExtDialog::mrYes)
            return false;
    } else if (result != QDialog::Accepted) {
        return false;
    }
    // The settings' list sorts the lines itself; the private copy may be in another order.
    setTemplatesFromText(settings().Templates, linesToText(m_lines));
    return true;
}

// Works on a copy of the wildcards, so a cancelled entry leaves the caller's text and m_lines as
// they were. The new line is appended and selected before sorting, because sortKeepingCurrent
// follows the current row: with three templates the new one is row 3 at first, then wherever its
// name belongs.
bool TDlgVorlagen::newTemplate(const QString &wildcards)
{
    QString typed = wildcards;
    QString name;
    if (!m_newTemplate->Execute(m_lines, m_folder, typed, name))
        return false;
    m_lines.append(templateLine(name, typed));
    m_model->reload();
    selectRow(int(m_lines.size()) - 1);
    sortKeepingCurrent();
    return true;
}

// Returns the complete line that the edit would give and leaves storing it to the model. A refusal
// shows its message and returns an empty text. Typing "Fotos" over the name in "Bilder=*.jpg"
// gives "Fotos=*.jpg"; an edit of the wildcards keeps the name in the same way.
QString TDlgVorlagen::checkEdit(int row, int column, const QString &typed)
{
    const QString &line = m_lines.at(row);
    if (column == TemplateGridModel::WildcardsColumn) {
        const QString wildcards = trimmedOfControls(typed);
        if (wildcards.isEmpty()) {
            (void)m_messages.MsgKeinPlatzhalter.Execute();
            return {};
        }
        return templateLine(templateName(line), wildcards);
    }
    switch (checkTemplateRename(m_lines, row, typed)) {
    case TemplateRename::Empty:
        (void)m_messages.MsgLeererBez.Execute();
        return {};
    case TemplateRename::HasEquals:
        (void)m_messages.MsgGleichImNamen.Execute();
        return {};
    case TemplateRename::Duplicate:
        (void)m_messages.MsgDoppelterBez.ExecuteFmt({typed.trimmed()});
        return {};
    case TemplateRename::Unchanged:
        // The same line tells the model that the edit is fine but there is nothing to store or
        // sort.
        return line;
    case TemplateRename::Accepted:
        break;
    }
    return templateLine(typed.trimmed(), templateWildcards(line));
}

// Remembers the current template by name, since sorting moves the rows and the reset forgets the
// current one. With rows "B" and "D", renaming "D" to "A" leaves row 1 current; after sorting "A"
// is found in row 0 and selected there. The model has stored the new name before it signals, so
// the name read here is already the new one.
void TDlgVorlagen::sortKeepingCurrent()
{
    const int row = currentRow();
    const QString name = row >= 0 ? templateName(m_lines.at(row)) : QString();
    sortTemplates(m_lines);
    m_model->reload();
    selectRow(row >= 0 ? findTemplateName(m_lines, name) : -1);
}

void TDlgVorlagen::selectRow(int row)
{
    if (row < 0)
        IGSuffixes->selectionModel()->clearCurrentIndex();
    else
        IGSuffixes->setCurrentIndex(m_model->index(row, TemplateGridModel::NameColumn));
    // Needed besides the currentRowChanged connection: a model reset clears the current row
    // without that signal, so choosing "no row" afterwards would announce no change.
    updateButtons();
}

int TDlgVorlagen::currentRow() const
{
    const QModelIndex current = IGSuffixes->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDlgVorlagen::updateButtons()
{
    const bool rowChosen = !m_lines.isEmpty() && currentRow() >= 0;
    BtnVerwenden->setEnabled(rowChosen);
    BtnLoeschen->setEnabled(rowChosen);
}

// Runs after every model reset, when the grid has lost its index widgets. At that moment no row is
// current, so the two buttons that need one stay disabled until selectRow.
void TDlgVorlagen::addRowButtons()
{
    for (int row = 0; row < m_lines.size(); ++row) {
        auto *button = new QPushButton(QStringLiteral("... auswählen"), IGSuffixes);
        button->setObjectName(QStringLiteral("BtnAuswaehlen%1").arg(row));
        // The row number is captured by value and holds only until rows move. Sorting, adding and
        // deleting all end in a reset, which replaces these buttons with newly numbered ones.
        connect(button, &QPushButton::clicked, this, [this, row] { pickWildcards(row); });
        IGSuffixes->setIndexWidget(m_model->index(row, TemplateGridModel::ButtonColumn), button);
    }
    updateButtons();
}

void TDlgVorlagen::btnNeuClick()
{
    (void)newTemplate(QString());
}

void TDlgVorlagen::btnLoeschenClick()
{
    const int row = currentRow();
    if (row < 0 ||
        m_messages.DlgLoeschen.ExecuteFmt({templateName(m_lines.at(row))}) != TExtDialog::mrYes)
        return;
    m_lines.removeAt(row);
    m_model->reload();
    // The row that moved up becomes current, or the new last one: deleting row 2 of three leaves
    // two rows and selects qMin(2, 1) = 1. With no rows left nothing is selected.
    selectRow(m_lines.isEmpty() ? -1 : qMin(row, int(m_lines.size()) - 1));
}

// On OK the survey may also change m_folder, which then is the start for the next pick or new
// template. The subfolder switch is only a local value here and is dropped.
void TDlgVorlagen::pickWildcards(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    QString wildcards = templateWildcards(m_lines.at(row));
    bool subfolders = false;
    if (!m_survey.Execute(m_folder, wildcards, true, subfolders))
        return;
    // An empty result keeps the old wildcards, in line with checkEdit, which refuses empty ones.
    // The name stays the same, so no sorting is needed.
    if (!wildcards.isEmpty())
        m_lines[row] = templateLine(templateName(m_lines.at(row)), wildcards);
    m_model->reload();
    selectRow(row);
}
