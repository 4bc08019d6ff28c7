/*
 * Offers the extensions as checkable lines and carries the ticks back into the caller's list.
 * Execute rebuilds the lines on each call, runs the dialog modally and writes back only after
 * acceptance. Line i stands for extensions[i] throughout, so the lines must keep the order of the
 * list. The check box is not touched by Execute; the caller asks for it separately through
 * unmarkOthers().
 */
#include "gui/contents/TDlgSelectExt.h"

#include "gui/help/HelpWindow.h"
#include "gui/util/DialogShowHook.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDlgSelectExt::TDlgSelectExt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgSelectExt"));
    setWindowTitle(QStringLiteral("Markiere folgende Dateitypen ..."));
    auto *layout = new QVBoxLayout(this);
    CLBSuffixes = new QListWidget(this);
    CLBSuffixes->setObjectName(QStringLiteral("CLBSuffixes"));
    layout->addWidget(CLBSuffixes, 1);
    CBUnmarkOthers = new QCheckBox(
        QStringLiteral("Bei allen anderen Dateitypen die Markierung entfernen."), this);
    CBUnmarkOthers->setObjectName(QStringLiteral("CBUnmarkOthers"));
    layout->addWidget(CBUnmarkOthers);
    // The same OK, Abbrechen and Hilfe buttons as every other dialog of the program.
    auto *buttons = HelpWindow::createDialogButtons(this, QStringLiteral("archivinhalt"));
    // The button is dereferenced unchecked, so the shared button box has to contain an OK button.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(320, 300);
}

bool TDlgSelectExt::Execute(QList<Extension> &extensions)
{
    // Lines left from the previous call would shift the match between row and list index.
    CLBSuffixes->clear();
    for (const Extension &extension : std::as_const(extensions)) {
        // Files without an extension get a line that says so, not an empty one.
        auto *line = new QListWidgetItem(
            extension.Ext.isEmpty() ? QStringLiteral("(ohne Endung)") : extension.Ext, CLBSuffixes);
        line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        line->setCheckState(extension.Ticked ? Qt::Checked : Qt::Unchecked);
    }
    // Gives the keyboard a line to start from; an empty list has no row 0.
    if (CLBSuffixes->count() > 0)
        CLBSuffixes->setCurrentRow(0);
    if (execDialog(*this) != QDialog::Accepted)
        return false;
    // Matches by position, not by text, since a line may show "(ohne Endung)" instead of its
    // extension. Both bounds keep either index valid.
    for (qsizetype i = 0; i < extensions.size() && i < CLBSuffixes->count(); ++i)
        extensions[i].Ticked = CLBSuffixes->item(int(i))->checkState() == Qt::Checked;
    return true;
}

bool TDlgSelectExt::unmarkOthers() const
{
    return CBUnmarkOthers->isChecked();
}
