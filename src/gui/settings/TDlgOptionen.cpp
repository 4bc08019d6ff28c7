/*
 * Edits the program's settings for the temporary folder, network folders and the extension of
 * folder names. Execute() copies the settings into the controls, shows the dialog and, only after
 * OK, copies the controls back and saves; cancelling leaves the settings as they were. The folder
 * field is read-only, so its text changes only through Execute() and the folder chooser. The
 * chooser is a replaceable function, which lets the dialog run without the real folder selection.
 */
#include "gui/settings/TDlgOptionen.h"

#include "core/settings/TSettings.h"
#include "core/util/PathUtils.h"
#include "gui/help/HelpWindow.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/TDlgSelectDirectory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TDlgOptionen::TDlgOptionen(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Optionen"));
    // SelectDirectory() changes its argument in place, so it works on a copy of the start folder.
    // An empty string reports the cancel to btnTempDirClick().
    m_chooseFolder = [](const QString &prompt, const QString &start) {
        QString folder = start;
        return SelectDirectory(prompt, folder, true) ? folder : QString();
    };

    auto *tempGroup = new QGroupBox(QStringLiteral("Temporäre Dateien:"), this);
    auto *tempLayout = new QGridLayout(tempGroup);
    tempLayout->addWidget(
        new QLabel(QStringLiteral("Für einige Aktionen (z.B. Aktualisieren, Verifizieren)\n"
                                  "müssen Dateien vorübergehend\nzwischengespreichert werden."),
                   tempGroup),
        0, 0, 1, 3);
    TxtTempDir = new QLineEdit(tempGroup);
    TxtTempDir->setObjectName(QStringLiteral("TxtTempDir"));
    TxtTempDir->setReadOnly(true);
    BtnTempDir = new QToolButton(tempGroup);
    BtnTempDir->setObjectName(QStringLiteral("BtnTempDir"));
    BtnTempDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BtnTempDir->setToolTip(QStringLiteral("Ordner für temporäre Dateien auswählen"));
    tempLayout->addWidget(new QLabel(QStringLiteral("Verzeichnis:"), tempGroup), 1, 0);
    tempLayout->addWidget(TxtTempDir, 1, 1);
    tempLayout->addWidget(BtnTempDir, 1, 2);

    CBRemoteDir =
        new QCheckBox(QStringLiteral("Bei Ordnerauswahl auch Netzwerk-Ordner anzeigen"), this);
    CBRemoteDir->setObjectName(QStringLiteral("CBRemoteDir"));

    auto *nameGroup = new QGroupBox(QStringLiteral("Vorgabe für Ordnernamen-Erweiterung:"), this);
    auto *nameLayout = new QGridLayout(nameGroup);
    CBAutoName = new QCheckBox(QStringLiteral("Ordnername automatisch erweitern"), nameGroup);
    CBAutoName->setObjectName(QStringLiteral("CBAutoName"));
    CBAutoTrenner = new QCheckBox(QStringLiteral("Trenner:"), nameGroup);
    CBAutoTrenner->setObjectName(QStringLiteral("CBAutoTrenner"));
    CobAutoTrenner = new QComboBox(nameGroup);
    CobAutoTrenner->setObjectName(QStringLiteral("CobAutoTrenner"));
    // The setting stores the character itself, so these entries can change places. An entry taken
    // out can no longer be shown as the current choice.
    CobAutoTrenner->addItems({QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("\\"),
                              QStringLiteral("#"), QStringLiteral("+"), QStringLiteral("~"),
                              QStringLiteral("!"), QStringLiteral("|"), QStringLiteral("<"),
                              QStringLiteral(">")});
    CBAutoFormat = new QComboBox(nameGroup);
    CBAutoFormat->setObjectName(QStringLiteral("CBAutoFormat"));
    // The setting stores the position, 0 for JJMMTT up to 3 for MMTTJJ. Reordering the entries
    // would give saved settings another meaning; new ones belong at the end.
    CBAutoFormat->addItems({QStringLiteral("JJMMTT"), QStringLiteral("TTMMJJ"),
                            QStringLiteral("JJTTMM"), QStringLiteral("MMTTJJ")});
    auto *dateLabel = new QLabel(QStringLiteral("Tagesdatum:"), nameGroup);
    dateLabel->setBuddy(CBAutoFormat);
    nameLayout->addWidget(CBAutoName, 0, 0, 1, 3);
    nameLayout->addWidget(CBAutoTrenner, 1, 0);
    nameLayout->addWidget(CobAutoTrenner, 1, 1);
    nameLayout->addWidget(dateLabel, 2, 0);
    nameLayout->addWidget(CBAutoFormat, 2, 1);
    nameLayout->setColumnStretch(2, 1);

    Buttons = HelpWindow::createDialogButtons(this, QStringLiteral("optionen"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tempGroup);
    layout->addWidget(CBRemoteDir);
    layout->addWidget(nameGroup);
    layout->addWidget(Buttons);
    setMinimumWidth(420);

    connect(Buttons, &QDialogButtonBox::accepted, this, &TDlgOptionen::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnTempDir, &QToolButton::clicked, this, &TDlgOptionen::btnTempDirClick);
}

TDlgOptionen::~TDlgOptionen() = default;

// All controls are set on each call, so input from an earlier, cancelled showing doesn't come
// back.
bool TDlgOptionen::Execute()
{
    const TSettings &s = settings();
    TxtTempDir->setText(s.ZipTempDir);
    CBRemoteDir->setChecked(s.RemoteDirs);
    CBAutoName->setChecked(s.AutoPath);
    CBAutoTrenner->setChecked(s.Trenner);
    // findText() gives -1 for a separator that isn't in the list, and the box then shows no
    // choice.
    CobAutoTrenner->setCurrentIndex(CobAutoTrenner->findText(s.TrennZeichen, Qt::MatchExactly));
    // Guards against a stored number outside the list: with four entries, 2 selects JJTTMM, while
    // 4 or -5 leaves the box without a choice.
    CBAutoFormat->setCurrentIndex(s.Format >= 0 && s.Format < CBAutoFormat->count() ? s.Format
                                                                                    : -1);
    // Set on every showing, as the dialog object keeps its focus widget between calls.
    Buttons->button(QDialogButtonBox::Ok)->setFocus();
    if (execDialog(*this) != QDialog::Accepted)
        return false;
    TSettings &changed = settings();
    // The separator is added here too, since the text may come straight from the settings and not
    // from the chooser.
    changed.ZipTempDir = IncludeTrailingChar(TxtTempDir->text(), PathDelimiter);
    changed.RemoteDirs = CBRemoteDir->isChecked();
    changed.AutoPath = CBAutoName->isChecked();
    changed.Trenner = CBAutoTrenner->isChecked();
    // No choice is saved as an empty string; the test keeps that case apart from a chosen entry.
    changed.TrennZeichen =
        CobAutoTrenner->currentIndex() >= 0 ? CobAutoTrenner->currentText() : QString();
    // Saved as -1 when nothing is chosen, which the range test above shows as no choice again next
    // time.
    changed.Format = CBAutoFormat->currentIndex();
    SaveSettings();
    return true;
}

// Only the field changes here; the setting follows with OK in Execute(). A cancelled choice or a
// missing chooser keeps the present folder.
void TDlgOptionen::btnTempDirClick()
{
    if (!m_chooseFolder)
        return;
    const QString chosen = m_chooseFolder(
        QStringLiteral("Wählen Sie einen Ordner für temporäre Dateien aus:"), TxtTempDir->text());
    if (!chosen.isEmpty())
        TxtTempDir->setText(IncludeTrailingChar(chosen, PathDelimiter));
}
