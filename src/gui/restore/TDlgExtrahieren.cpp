/*
 * Lets the user choose target folder, entries and overwrite rules for an extraction, and moves
 * these choices between the global settings and the controls. Execute fills the controls, runs the
 * dialog and, only if it is accepted, lets takeChoices write the settings back and create the
 * folder. The text of the combo box is the target that counts: the tree feeds it through
 * dtvOrdnerChange, but typing in the box does not move the tree. The file choice hangs on signals
 * as well, so the order in which Execute sets the controls matters.
 */
#include "gui/restore/TDlgExtrahieren.h"

#include "core/settings/TSettings.h"
#include "core/util/PackwartError.h"
#include "core/util/PathUtils.h"
#include "gui/help/HelpWindow.h"
#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/InputTextDialog.h"
#include "gui/util/TDirTreeView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int HistoryCount = 6;
constexpr int TreeWidth = 300;
constexpr int TreeHeight = 260;

// A folder as the box shows it: without its trailing separator, but the root stays "/".
QString boxText(const QString &folder)
{
    // "/home/user/" becomes "/home/user". For "/" nothing is left after stripping, so the
    // delimiter is put back; an empty folder does not start with it and stays empty.
    const QString text = ExcludeTrailingChar(folder, PathDelimiter);
    return text.isEmpty() && folder.startsWith(PathDelimiter) ? QString(PathDelimiter) : text;
}

} // namespace

TDlgExtrahieren::TDlgExtrahieren(QWidget *parent)
    : QDialog(parent), m_history(QStringLiteral("DlgExtrahieren_CBZiel"), HistoryCount)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Extrahieren ..."));
    HelpWindow::setTopic(this, QStringLiteral("wiederherstellen"));

    auto *root = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    root->addLayout(columns, 1);

    auto *left = new QVBoxLayout;
    columns->addLayout(left, 1);
    auto *targetLabel = new QLabel(QStringLiteral("&Ziel-Ordner:"));
    left->addWidget(targetLabel);
    CBZiel = new QComboBox;
    CBZiel->setObjectName(QStringLiteral("CBZiel"));
    CBZiel->setEditable(true);
    // Enter in the edit line must not add an entry by itself: the list mirrors m_history and is
    // filled by fillHistory alone.
    CBZiel->setInsertPolicy(QComboBox::NoInsert);
    targetLabel->setBuddy(CBZiel);
    left->addWidget(CBZiel);
    DTVOrdner = new TDirTreeView;
    DTVOrdner->setObjectName(QStringLiteral("DTVOrdner"));
    DTVOrdner->setDriveTypes({TDriveType::dtFloppy, TDriveType::dtFixed, TDriveType::dtNetwork});
    DTVOrdner->setMinimumSize(TreeWidth, TreeHeight);
    left->addWidget(DTVOrdner, 1);
    BtnNeuerOrdner = new QPushButton(QStringLiteral("Neuen Ordner erstellen ..."));
    BtnNeuerOrdner->setObjectName(QStringLiteral("BtnNeuerOrdner"));
    // Push buttons in a dialog are auto-default and take Enter while focused. Switched off, so
    // that Enter on this button still goes to BtnExtrahieren.
    BtnNeuerOrdner->setAutoDefault(false);
    left->addWidget(BtnNeuerOrdner, 0, Qt::AlignLeft);

    auto *right = new QVBoxLayout;
    columns->addLayout(right);
    auto *files = new QGroupBox(QStringLiteral("Dateien:"));
    auto *filesLayout = new QVBoxLayout(files);
    RBAusgewDateien = new QRadioButton(QStringLiteral("Ausgewählte Dateien"));
    RBAusgewDateien->setObjectName(QStringLiteral("RBAusgewDateien"));
    RBAlleDateien = new QRadioButton(QStringLiteral("Alle Dateien"));
    RBAlleDateien->setObjectName(QStringLiteral("RBAlleDateien"));
    RBNurDateien = new QRadioButton(QStringLiteral("Folgende Dateien:"));
    RBNurDateien->setObjectName(QStringLiteral("RBNurDateien"));
    EdtDateien = new QLineEdit;
    EdtDateien->setObjectName(QStringLiteral("EdtDateien"));
    // The layout makes the three radio buttons children of the same group box, and that alone
    // makes them exclusive; there is no button group.
    filesLayout->addWidget(RBAusgewDateien);
    filesLayout->addWidget(RBAlleDateien);
    filesLayout->addWidget(RBNurDateien);
    filesLayout->addWidget(EdtDateien);
    right->addWidget(files);

    CBUeberschreiben =
        new QCheckBox(QStringLiteral("Vorhandene Dateien ohne\nNachfrage überschreiben"));
    CBUeberschreiben->setObjectName(QStringLiteral("CBUeberschreiben"));
    CBUeberspringen =
        new QCheckBox(QStringLiteral("Ältere Dateien im Zip-Archiv\nwerden nicht extrahiert"));
    CBUeberspringen->setObjectName(QStringLiteral("CBUeberspringen"));
    CBPfadangaben = new QCheckBox(QStringLiteral("Pfadangaben verwenden"));
    CBPfadangaben->setObjectName(QStringLiteral("CBPfadangaben"));
    for (QCheckBox *box : {CBUeberschreiben, CBUeberspringen, CBPfadangaben})
        right->addWidget(box);
    right->addStretch(1);

    auto *buttons = new QDialogButtonBox;
    BtnExtrahieren =
        buttons->addButton(QStringLiteral("&Extrahieren"), QDialogButtonBox::AcceptRole);
    BtnExtrahieren->setObjectName(QStringLiteral("BtnExtrahieren"));
    BtnAbbrechen = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    BtnAbbrechen->setObjectName(QStringLiteral("BtnAbbrechen"));
    BtnHilfe = buttons->addButton(QDialogButtonBox::Help);
    BtnHilfe->setText(QStringLiteral("&Hilfe"));
    BtnHilfe->setObjectName(QStringLiteral("BtnHilfe"));
    HelpWindow::connectHelpButton(buttons, this, QStringLiteral("wiederherstellen"));
    // F1 anywhere in the dialog, as in the main window; the button's own shortcut would be
    // taken by the main window's "Direkte Hilfe".
    auto *helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, BtnHilfe, &QPushButton::click);
    BtnExtrahieren->setDefault(true);
    root->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DTVOrdner, &TDirTreeView::OnChange, this, &TDlgExtrahieren::dtvOrdnerChange);
    // Fires for changes by setText too, not only for typing. Code that fills EdtDateien therefore
    // has to set the wanted radio button afterwards.
    connect(EdtDateien, &QLineEdit::textChanged, this, [this] { RBNurDateien->setChecked(true); });
    connect(BtnNeuerOrdner, &QPushButton::clicked, this, &TDlgExtrahieren::btnNeuerOrdnerClick);
}

bool TDlgExtrahieren::Execute(bool someMarked)
{
    TSettings &settings = ::settings();
    // The stored history is read only while the list is empty, normally on the first use. Later
    // runs reuse the list, which takeChoices refreshes after each confirmed run.
    if (CBZiel->count() == 0) {
        m_history.load();
        fillHistory();
    }
    // The tree first: its change handler puts the deepest existing folder into the box, which
    // must still show the folder as it was chosen.
    DTVOrdner->setDirectory(settings.ZielDir);
    CBZiel->setEditText(settings.ZielDir);

    // Marked entries take precedence over the stored choice: with someMarked the first button is
    // preselected and EdtDateien keeps whatever it held. Without marks that button is disabled, so
    // one of the other two has to be checked.
    RBAusgewDateien->setEnabled(someMarked);
    if (someMarked) {
        RBAusgewDateien->setChecked(true);
    } else {
        // The text comes before the button. If the field still holds "*.txt" and the setting is
        // now empty, clearing it fires textChanged and checks RBNurDateien; only the next
        // statement moves the choice to RBAlleDateien.
        EdtDateien->setText(settings.NurDateien); // selects "Folgende Dateien:" by itself
        (settings.NurDateien.trimmed().isEmpty() ? RBAlleDateien : RBNurDateien)->setChecked(true);
    }
    CBUeberschreiben->setChecked(settings.Ueberschreiben);
    CBUeberspringen->setChecked(settings.Ueberspringen);
    CBPfadangaben->setChecked(settings.Pfadangaben);

    adjustSize();
    // Asking for the id creates the native window while the dialog is still hidden, so that the
    // placement below works on an existing window. The size has to be settled by adjustSize before
    // that. Without a position the dialog is not moved.
    winId();
    if (const auto position = dialogPosition(TDlgPos::poAppCenter, frameGeometry().size(), this))
        move(*position);
    // Cancelling leaves settings and history untouched. The changed controls do not matter, as the
    // next Execute loads them again.
    if (execDialog(*this) != QDialog::Accepted)
        return false;
    takeChoices();
    return true;
}

void TDlgExtrahieren::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The tree scrolled to the folder before it had its final size.
    DTVOrdner->scrollTo(DTVOrdner->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TDlgExtrahieren::takeChoices()
{
    TSettings &settings = ::settings();
    // Read before fillHistory, because clearing and refilling the combo box replaces its edit
    // text. The text is put back right after.
    const QString text = CBZiel->currentText();
    (void)m_history.accept(text);
    fillHistory();
    CBZiel->setEditText(text);
    // "/data/out/" is stored as "/data/out". The root is exempt, since stripping it would leave an
    // empty path, which is refused below.
    settings.ZielDir =
        text == QString(PathDelimiter) ? text : ExcludeTrailingChar(text, PathDelimiter);
    // Thrown before the remaining choices are written: they keep their earlier values, while the
    // history has already been given the text.
    if (settings.ZielDir.isEmpty())
        throw PackwartError(QStringLiteral("Verzeichnis kann nicht erstellt werden"));
    // A folder that cannot be made for another reason shows as the extraction's failure.
    (void)QDir().mkpath(settings.ZielDir);
    // Execute derives the preselection from NurDateien alone. Emptying it for the other two
    // choices makes the next run without marked entries start with "Alle Dateien".
    settings.NurDateien = RBNurDateien->isChecked() ? EdtDateien->text().trimmed() : QString();
    settings.AlleDateien = RBAlleDateien->isChecked();
    settings.AusgewDateien = RBAusgewDateien->isChecked();
    settings.Ueberschreiben = CBUeberschreiben->isChecked();
    settings.Ueberspringen = CBUeberspringen->isChecked();
    settings.Pfadangaben = CBPfadangaben->isChecked();
}

void TDlgExtrahieren::fillHistory()
{
    // This also wipes the edit line, so callers have to set its text afterwards, as Execute and
    // takeChoices do.
    CBZiel->clear();
    CBZiel->addItems(m_history.items());
}

void TDlgExtrahieren::dtvOrdnerChange()
{
    // With no folder selected in the tree, the text in the box is left alone.
    if (!DTVOrdner->Directory().isEmpty())
        CBZiel->setEditText(boxText(DTVOrdner->Directory()));
}

void TDlgExtrahieren::btnNeuerOrdnerClick()
{
    // Serves as the proposal and receives the input. With the tree at "/home/user/", the input
    // "neu" leads to "/home/user/neu", while an absolute "/tmp/neu" is taken as it is.
    QString folder = boxText(DTVOrdner->Directory());
    if (!InputTextDialog(QStringLiteral("Neues Verzeichnis"),
                         QStringLiteral("Bitte geben Sie ein neues Verzeichnis an:"), folder, 0, 0))
        return;
    // A name without a folder is meant inside the folder the tree shows.
    const QString path = QDir(DTVOrdner->Directory()).absoluteFilePath(folder.trimmed());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked, so each one set needs exactly one restore. The guard does this
    // on every way out, exceptions included.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    (void)QDir().mkpath(path);
    // The tree is refreshed before the folder just created is selected in it.
    DTVOrdner->Refresh();
    // cleanPath drops a trailing separator, hence it is added after cleaning and not before.
    DTVOrdner->setDirectory(IncludeTrailingChar(QDir::cleanPath(path), PathDelimiter));
    DTVOrdner->setFocus();
}
