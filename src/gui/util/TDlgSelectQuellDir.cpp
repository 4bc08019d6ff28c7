#include "gui/util/TDlgSelectQuellDir.h"

#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Layout guides, in pixels.
constexpr int Margin = 8;
constexpr int ListWidth = 480;
constexpr int ListHeight = 180;
constexpr int ButtonWidth = 100;
constexpr int ButtonHeight = 30;

} // namespace

TDlgSelectQuellDir::TDlgSelectQuellDir(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("DlgSelectQuellDir"));

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(Margin, Margin, Margin, Margin);
    root->setSpacing(Margin);

    LbInfo = new QLabel;
    LbInfo->setTextFormat(Qt::PlainText);
    LbInfo->setWordWrap(true);
    LbInfo->setFixedWidth(ListWidth);
    root->addWidget(LbInfo);
    auto *hint = new QLabel(
        QStringLiteral("Wählen Sie den richtigen aus und bestätigen Sie dann mit \"OK\"."));
    hint->setTextFormat(Qt::PlainText);
    root->addWidget(hint);

    LbFolders = new QListWidget;
    LbFolders->setFixedSize(ListWidth, ListHeight);
    root->addWidget(LbFolders);

    BtnShow = new QPushButton(QStringLiteral("Markierten Ordner anzeigen ... "));
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(Margin);
    buttons->addWidget(BtnShow);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    for (QPushButton *button : {BtnShow, BtnOk, BtnCancel}) {
        button->setMinimumSize(ButtonWidth, ButtonHeight);
        button->setAutoDefault(false);
    }
    BtnOk->setDefault(true);
    root->addLayout(buttons);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnShow, &QPushButton::clicked, this, &TDlgSelectQuellDir::BtnShowClick);
    // The selection, not the current row: a list that gets the focus makes its first row
    // current without the user having chosen it.
    connect(LbFolders, &QListWidget::itemSelectionChanged, this,
            &TDlgSelectQuellDir::LbFoldersChange);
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
    LbFoldersChange();
    adjustSize();
    winId();
    if (const auto position = dialogPosition(TDlgPos::poAppCenter, frameGeometry().size(), this))
        move(*position);
    LbFolders->setFocus();
    if (execDialog(*this) != QDialog::Accepted)
        return -1;
    return MarkedRow();
}

int TDlgSelectQuellDir::MarkedRow() const
{
    const QList<QListWidgetItem *> marked = LbFolders->selectedItems();
    return marked.isEmpty() ? -1 : LbFolders->row(marked.first());
}

void TDlgSelectQuellDir::LbFoldersChange()
{
    const bool marked = MarkedRow() >= 0;
    BtnOk->setEnabled(marked);
    BtnShow->setEnabled(marked);
}

void TDlgSelectQuellDir::BtnShowClick()
{
    const int row = MarkedRow();
    if (row >= 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(LbFolders->item(row)->text()));
}
