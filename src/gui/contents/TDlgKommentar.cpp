/*
 * Builds a resizable window around a read-only text box, with one button that copies the text and
 * one that closes the window. The constructor sets the object name first, because the placement is
 * restored and later saved under it. The same dialog can be shown repeatedly: Execute replaces
 * title and text before it enters the modal loop.
 */
#include "gui/contents/TDlgKommentar.h"

#include "gui/util/DialogShowHook.h"
#include "gui/util/WindowState.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDlgKommentar::TDlgKommentar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgKommentar"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setMinimumSize(300, 150);
    auto *layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);
    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("&Kopieren"), this);
    copy->setObjectName(QStringLiteral("BtnKopieren"));
    copy->setToolTip(QStringLiteral("Kopiert den Text\nin die Zwischenablage"));
    auto *close = new QPushButton(QStringLiteral("S&chließen"), this);
    close->setObjectName(QStringLiteral("BtnSchliessen"));
    close->setToolTip(QStringLiteral("Schließt das aktuelle Fenster"));
    close->setDefault(true);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Reads the memo at the moment of the click, so the text of the latest Execute is copied.
    connect(copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(Memo1->toPlainText()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    RestoreWindowPlacement(*this, objectName(), QSize(480, 300));
}

TDlgKommentar::~TDlgKommentar()
{
    // Saved on destruction, not on closing: a dialog kept between uses stores its placement once,
    // at its end.
    SaveWindowPlacement(*this, objectName());
}

void TDlgKommentar::Execute(const QString &comment, const QString &archivePath)
{
    setWindowTitle(QStringLiteral("Kommentar in ") + QFileInfo(archivePath).fileName());
    // The directory keeps CR LF line ends; the memo shows lines, not stray CRs.
    QString shown = comment;
    // Replaces the pair only: "a\r\nb" becomes "a\nb", while a lone CR passes this step unchanged.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(shown);
    execDialog(*this);
}
