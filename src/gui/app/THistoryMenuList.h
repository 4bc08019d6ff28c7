#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QAction;
class QMenu;

// The job and zip files opened or saved last, as entries of a menu right after a separator
// (the base entry), newest first. The paths are stored under "Status" after every change and
// loaded when the list is created; files missing at that moment are dropped.
class THistoryMenuList : public QObject
{
    Q_OBJECT

public:
    // Widest caption of an entry in pixels; a longer path is shortened in its middle.
    static constexpr int MaxCaptionWidth = 250;

    // baseEntry: a separator of its menu; the entries follow it. Loads the stored paths.
    THistoryMenuList(QAction *baseEntry, int maximum, bool fullPaths, QObject *parent = nullptr);
    // Removes the entries it created and hides the base entry; the stored value stays.
    ~THistoryMenuList() override;

    // Records a path that was just opened or saved.
    void Add(const QString &path);
    // The path of an entry; empty for the base entry or an entry the list does not hold.
    QString PathOf(const QAction *entry) const;
    // Makes that entry's path the newest.
    void MoveToTop(const QAction *entry);

    const QStringList &paths() const { return m_paths; }
    const QList<QAction *> &entries() const { return m_entries; }

signals:
    // An entry was chosen in the menu.
    void entryTriggered(QAction *entry);

private:
    QAction *createEntry();
    void store() const;
    void renumber();

    QPointer<QAction> m_baseEntry; // its menu may go before the list
    int m_maximum;
    bool m_fullPaths;
    QStringList m_paths;
    QList<QAction *> m_entries; // owned; same positions as m_paths
};
