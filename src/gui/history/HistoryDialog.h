#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class RunHistory;
class RunHistoryModel;

// "Verlauf": the runs of the history, newest first, sortable by any column, runs with problems
// highlighted. "Protokoll anzeigen" (or a double click) asks for the chosen run's protocol.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryDialog(QWidget *parent = nullptr);

    // Lists the history anew and shows the dialog; the id of the run whose protocol is wanted,
    // or empty when the dialog was closed.
    QString Execute(const RunHistory &history);
    // Fills the list without showing the dialog.
    void load(const RunHistory &history);

    RunHistoryModel *model() const { return m_model; }
    QTableView *view() const { return LVVerlauf; }
    // The id of the run in the view's row.
    QString idAt(int viewRow) const;
    // The run whose protocol was asked for when the dialog closed; empty when none.
    QString chosenId() const { return m_chosen; }

private:
    void showChosen();

    RunHistoryModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QTableView *LVVerlauf = nullptr;
    QLabel *TxtBeschaedigt = nullptr;
    QPushButton *BtnProtokoll = nullptr;
    QDialogButtonBox *Buttons = nullptr;
    QString m_chosen;
};
