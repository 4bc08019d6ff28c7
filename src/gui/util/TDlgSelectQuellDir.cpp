#include "gui/util/TDlgSelectQuellDir.h"

#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/FolderDisplay.h"
#include "gui/util/TExtDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The smallest list; the window grows where its texts need more.
constexpr int ListWidth = 480;
constexpr int ListHeight = 180;

} // namespace

TDlgSelectQuellDir::TDlgSelectQuellDir(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("DlgSelectQuellDir"));

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);

    LbInfo = new QLabel;
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    LbInfo->setTextFormat(Qt::PlainText);
    LbInfo->setWordWrap(true);
    root->addWidget(LbInfo);
    auto *hint = new QLabel(
        QStringLiteral("Wählen Sie den richtigen aus und bestätigen Sie dann mit \"OK\"."));
    hint->setTextFormat(Qt::PlainText);
    root->addWidget(hint);

    LbFolders = new QListWidget;
    LbFolders->setObjectName(QStringLiteral("LbFolders"));
    LbFolders->setMinimumSize(ListWidth, ListHeight);
    root->addWidget(LbFolders);

    auto *buttons = new QDialogButtonBox;
    BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // The button that works on the marked folder stands apart on the left, away from the
    // buttons that close the window.
    BtnShow = new QPushButton(QStringLiteral("Markierten Ordner anzeigen ... "));
    BtnShow->setObjectName(QStringLiteral("BtnShow"));
    // Return in the list takes the marked folder, whichever button was clicked last.
    for (QPushButton *button : {BtnShow, BtnOk, BtnCancel})
        button->setAutoDefault(false);
    BtnOk->setDefault(true);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(BtnShow);
    buttonRow->addWidget(buttons, 1);
    root->addLayout(buttonRow);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnShow, &QPushButton::clicked, this, &TDlgSelectQuellDir::btnShowClick);
    // The selection, not the current row: a list that gets the focus makes its first row
    // current without the user having chosen it.
    connect(LbFolders, &QListWidget::itemSelectionChanged, this,
            &TDlgSelectQuellDir::lbFoldersChange);
    connect(LbFolders, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

int TDlgSelectQuellDir::Execute(const QString &pathPart, const QStringList &candidates)
{
    LbInfo->setText(QStringLiteral("Für die Pfadangabe \"%1\"\nwurden mehrere mögliche "
                                   "Quell-Ordner gefunden.")
                        .arg(pathPart));
    LbFolders->clear();
    LbFolders->addItems(candidates);
    // Nothing is chosen until the user marks a folder.
    lbFoldersChange();
    adjustSize();
    winId();
    if (const auto position = dialogPosition(TDlgPos::poAppCenter, frameGeometry().size(), this))
        move(*position);
    LbFolders->setFocus();
    if (execDialog(*this) != QDialog::Accepted)
        return -1;
    return markedRow();
}

int TDlgSelectQuellDir::markedRow() const
{
    const QList<QListWidgetItem *> marked = LbFolders->selectedItems();
    return marked.isEmpty() ? -1 : LbFolders->row(marked.first());
}

void TDlgSelectQuellDir::lbFoldersChange()
{
    const bool marked = markedRow() >= 0;
    BtnOk->setEnabled(marked);
    BtnShow->setEnabled(marked);
}

void TDlgSelectQuellDir::btnShowClick()
{
    const int row = markedRow();
    if (row < 0)
        return;
    const QString folder = LbFolders->item(row)->text();
    if (!showFolderInFileManager(folder)) {
        TExtDialog message(this);
        message.useMessageLook();
        message.DialogType = TMsgDlgType::mtWarning;
        message.Info = {folderNotShownText()};
        (void)message.ExecuteFmt({folder});
    }
}
