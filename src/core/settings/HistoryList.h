#pragma once

#include <QString>
#include <QStringList>

// The history of a combo box that remembers typed values (for example the extraction
// target folders). The items are stored as one string under "Status", one per line, newest
// first; the combo box itself is the window's business.
class HistoryList
{
public:
    static constexpr int DefaultMaxCount = 4;

    // valueName: window name + "_" + control name ("DlgExtrahieren_CBZiel").
    explicit HistoryList(QString valueName, int maxCount = DefaultMaxCount);

    // Replaces the items by the stored lines and drops those beyond the maximum count.
    void load();
    // Takes over the text the user confirmed: moves it to the top (or inserts it there) and
    // writes the whole list when that changed it. The list is not trimmed here; the maximum
    // applies at the next load. Returns whether the list was written.
    bool accept(const QString &text);

    const QStringList &items() const { return m_items; }
    const QString &lastAccepted() const { return m_lastAccepted; }
    const QString &valueName() const { return m_valueName; }
    int maxCount() const { return m_maxCount; }

private:
    QString m_valueName;
    int m_maxCount;
    QStringList m_items;
    QString m_lastAccepted;
};
