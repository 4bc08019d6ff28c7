/*
 * Keeps a list of recent files as two parallel lists, paths and menu actions, in which the same
 * index belongs to the same file. The constructor fills both from the settings. Later changes
 * reorder both in step, store the paths and then renumber, which puts the actions into the menus
 * and rebuilds their captions. A click is only passed on as a signal and does not change the order
 * by itself.
 */
#include "gui/app/THistoryMenuList.h"

#include "core/settings/Registry.h"
#include "core/util/TextUtils.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>

namespace {

const QString HistoryValue = QStringLiteral("History");

// Room left free on both sides of the caption inside the entry's width.
constexpr int CaptionMargin = 4;

} // namespace

THistoryMenuList::THistoryMenuList(QAction *baseEntry, int maximum, bool fullPaths, QObject *parent)
    : QObject(parent), m_baseEntry(baseEntry), m_maximum(qMax(0, maximum)), m_fullPaths(fullPaths)
{
    // Paths whose file is gone are skipped in memory only; the stored text keeps them until the
    // next store().
    for (const QString &path : textToLines(RegReadString(StatusKey, HistoryValue, QString()))) {
        if (QFileInfo::exists(path))
            m_paths.append(path);
    }
    // Cut before the entries are created, so that both lists start with equal length.
    if (m_paths.size() > m_maximum)
        m_paths.resize(m_maximum);
    for (qsizetype i = 0; i < m_paths.size(); ++i)
        m_entries.append(createEntry());
    renumber();
}

THistoryMenuList::~THistoryMenuList()
{
    qDeleteAll(m_entries);
    if (m_baseEntry)
        m_baseEntry->setVisible(false);
}

QAction *THistoryMenuList::createEntry()
{
    // The list owns its entries; a destroyed entry leaves its menu by itself.
    auto *entry = new QAction(this);
    connect(entry, &QAction::triggered, this, [this, entry] { emit entryTriggered(entry); });
    return entry;
}

void THistoryMenuList::Add(const QString &path)
{
    // Ends at the list's size when the path is new, which also covers the empty list.
    qsizetype index = 0;
    while (index < m_paths.size() && m_paths.at(index).compare(path, Qt::CaseInsensitive) != 0)
        ++index;
    if (index == 0 && !m_paths.isEmpty())
        return;
    if (index < m_paths.size()) {
        // Found further down: it keeps the letter case it was stored with.
        m_paths.move(index, 0);
        m_entries.move(index, 0);
    } else {
        m_paths.prepend(path);
        m_entries.prepend(createEntry());
        // One insertion exceeds the maximum by at most one, so one removal is enough. With a
        // maximum of 0 the new path is dropped again at once.
        if (m_paths.size() > m_maximum) {
            m_paths.removeLast();
            delete m_entries.takeLast();
        }
    }
    store();
    renumber();
}

QString THistoryMenuList::PathOf(const QAction *entry) const
{
    const qsizetype index = m_entries.indexOf(entry);
    return index < 0 ? QString() : m_paths.at(index);
}

void THistoryMenuList::MoveToTop(const QAction *entry)
{
    const qsizetype index = m_entries.indexOf(entry);
    if (index < 0)
        return;
    m_paths.move(index, 0);
    m_entries.move(index, 0);
    store();
    renumber();
}

void THistoryMenuList::store() const
{
    RegWriteString(StatusKey, HistoryValue, linesToText(m_paths));
}

void THistoryMenuList::renumber()
{
    if (!m_baseEntry)
        return;
    // Every menu that shows the base entry gets the entries right after it, in list order.
    const QList<QObject *> menus = m_baseEntry->associatedObjects();
    for (QObject *object : menus) {
        auto *menu = qobject_cast<QMenu *>(object);
        if (!menu)
            continue;
        // Old entries must leave first, otherwise the action found after the base entry could be
        // one of them. If nothing follows the base entry, the null position appends at the end.
        for (QAction *entry : std::as_const(m_entries))
            menu->removeAction(entry);
        const QList<QAction *> actions = menu->actions();
        const qsizetype base = actions.indexOf(m_baseEntry);
        QAction *before = base + 1 < actions.size() ? actions.at(base + 1) : nullptr;
        menu->insertActions(before, m_entries);
    }
    const QFontMetrics metrics(m_baseEntry->font());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString number = QStringLiteral("&%1 ").arg(i + 1);
        const QString shown = m_fullPaths ? m_paths.at(i) : QFileInfo(m_paths.at(i)).fileName();
        // The "&" marks the shortcut digit and takes no width, so it is not measured.
        const int room = MaxCaptionWidth - 2 * CaptionMargin -
                         metrics.horizontalAdvance(QString(number).remove(QLatin1Char('&')));
        // Shortened before "&" is doubled, so that the doubling neither uses up room nor gets cut
        // apart.
        const QString elided = metrics.elidedText(shown, Qt::ElideMiddle, room);
        // A "&" of the path is a letter, not a keyboard shortcut.
        m_entries.at(i)->setText(number +
                                 QString(elided).replace(QLatin1Char('&'), QStringLiteral("&&")));
        m_entries.at(i)->setToolTip(m_paths.at(i));
        m_entries.at(i)->setData(m_paths.at(i));
    }
    m_baseEntry->setVisible(!m_paths.isEmpty());
}
