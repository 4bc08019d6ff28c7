/*
 * Builds a modal table of recorded runs and hands back the id of the run whose protocol the user
 * wants. Records go from RunHistory::list() into the model and through a sorting proxy to the
 * table, so a row number in the view is not a row number in the model. Execute() drops the old
 * choice, loads the list and runs the dialog; showChosen() stores the id and accepts.
 */
#include "gui/history/HistoryDialog.h"

#include "core/history/RunHistory.h"
#include "gui/help/HelpWindow.h"
#include "gui/history/RunHistoryModel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

HistoryDialog::HistoryDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DlgVerlauf"));
    setWindowTitle(QStringLiteral("Verlauf"));
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Die letzten Sicherungsläufe:"), this));

    m_model = new RunHistoryModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    // The proxy compares the Qt::UserRole values, not the displayed text, so start times and exit
    // codes sort by value.
    m_sorted->setSortRole(Qt::UserRole);
    LVVerlauf = new QTableView(this);
    LVVerlauf->setObjectName(QStringLiteral("LVVerlauf"));
    LVVerlauf->setModel(m_sorted);
    LVVerlauf->setSortingEnabled(true);
    LVVerlauf->sortByColumn(RunHistoryModel::ColStarted, Qt::DescendingOrder);
    LVVerlauf->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVVerlauf->setSelectionMode(QAbstractItemView::SingleSelection);
    LVVerlauf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVVerlauf->verticalHeader()->hide();
    LVVerlauf->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(LVVerlauf, 1);

    TxtBeschaedigt = new QLabel(this);
    TxtBeschaedigt->setObjectName(QStringLiteral("TxtBeschaedigt"));
    // Plain text keeps characters such as < in the reported entries from being read as markup.
    TxtBeschaedigt->setTextFormat(Qt::PlainText);
    TxtBeschaedigt->setWordWrap(true);
    TxtBeschaedigt->hide();
    layout->addWidget(TxtBeschaedigt);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Help, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    Buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    Buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("&Hilfe"));
    BtnProtokoll =
        Buttons->addButton(QStringLiteral("&Protokoll anzeigen"), QDialogButtonBox::AcceptRole);
    BtnProtokoll->setObjectName(QStringLiteral("BtnProtokoll"));
    BtnProtokoll->setEnabled(false);
    HelpWindow::connectHelpButton(Buttons, this, QStringLiteral("zeitplan-und-verlauf"));
    layout->addWidget(Buttons);

    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnProtokoll, &QPushButton::clicked, this, &HistoryDialog::showChosen);
    connect(LVVerlauf, &QTableView::activated, this, &HistoryDialog::showChosen);
    // The view gets this selection model from setModel(), so the connection has to come after that
    // call.
    connect(LVVerlauf->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { BtnProtokoll->setEnabled(current.isValid()); });
}

void HistoryDialog::load(const RunHistory &history)
{
    QStringList damaged;
    m_model->setRecords(history.list(&damaged));
    TxtBeschaedigt->setText(damaged.join(QLatin1Char('\n')));
    TxtBeschaedigt->setVisible(!damaged.isEmpty());
    LVVerlauf->resizeColumnsToContents();
    if (m_sorted->rowCount() > 0)
        LVVerlauf->setCurrentIndex(m_sorted->index(0, 0));
    // A model reset drops the current row without emitting currentRowChanged. When a reload gives
    // an empty list, no row is chosen either, and only this line disables the button.
    BtnProtokoll->setEnabled(LVVerlauf->currentIndex().isValid());
}

QString HistoryDialog::idAt(int viewRow) const
{
    // viewRow counts in the current sort order and must be mapped before the model is asked. A row
    // outside the list gives an invalid index and so an empty id.
    const QModelIndex source = m_sorted->mapToSource(m_sorted->index(viewRow, 0));
    return source.isValid() ? m_model->record(source.row()).id : QString();
}

void HistoryDialog::showChosen()
{
    const QModelIndex current = LVVerlauf->currentIndex();
    if (!current.isValid())
        return;
    m_chosen = idAt(current.row());
    accept();
}

QString HistoryDialog::Execute(const RunHistory &history)
{
    // Without this, chosenId() would still name the run of an earlier call after the dialog is
    // closed without a choice.
    m_chosen.clear();
    load(history);
    return exec() == QDialog::Accepted ? m_chosen : QString();
}
