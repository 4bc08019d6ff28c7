#pragma once

#include <QWidget>

class ProtocolTableModel;
class QLabel;
class QTableView;
class ProtocolList;

// The page "Protokoll": the summary of the last run and its protocol list, sortable by any
// column, with the verification cells coloured by result.
class ProtocolPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProtocolPage(ProtocolList &protocol, QWidget *parent = nullptr);

    // Shows the protocol as the last run left it: summary and list (problems first when there
    // were problems).
    void loadProtocol();
    // Empties the list before a run, so that no row outlives its entry.
    void clear();

    // Column widths and sort state of the list, kept as "LVProtokoll" among the window's values.
    void restoreColumns(const QString &windowName);
    void saveColumns(const QString &windowName) const;

    ProtocolTableModel *model() const { return m_model; }

private:
    // Found by their names as object names.
    QLabel *TxtProtText = nullptr;
    QTableView *LVProtokoll = nullptr;
    ProtocolList &m_protocol;
    ProtocolTableModel *m_model = nullptr;
};
