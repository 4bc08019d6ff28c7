#pragma once

#include <QWidget>

class ProtocolTableModel;
class QLabel;
class QTableView;
class TProtocolList;

// The page "Protokoll": the summary of the last run and its protocol list, sortable by any
// column, with the verification cells coloured by result.
class ProtocolPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProtocolPage(TProtocolList &protocol, QWidget *parent = nullptr);

    // Shows the protocol as the last run left it: summary and list (problems first when there
    // were problems).
    void LoadProtocol();
    // Empties the list before a run, so that no row outlives its entry.
    void Clear();

    // Column widths and sort state of the list, kept as "LVProtokoll" among the window's values.
    void RestoreColumns(const QString &windowName);
    void SaveColumns(const QString &windowName) const;

    ProtocolTableModel *Model() const { return m_model; }

private:
    // Found by their names as object names.
    QLabel *TxtProtText = nullptr;
    QTableView *LVProtokoll = nullptr;
    TProtocolList &m_protocol;
    ProtocolTableModel *m_model = nullptr;
};
