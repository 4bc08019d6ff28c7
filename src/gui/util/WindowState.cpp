/*
 * Writes window placements, list columns and splitter shares to the settings and applies them
 * again. Saving and restoring come in pairs that have to agree on value names and units. A list is
 * one block of little-endian 32-bit integers: the column count, a width for each column, the sort
 * column and the sort direction. Stored values are not taken at face value on the way back:
 * placements are checked against the present screens, a block against its own length and a share
 * against 0 to 100.
 */
#include "gui/util/WindowState.h"

#include "core/settings/Registry.h"
#include "gui/util/DialogPlacement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QWidget>
#include <QtEndian>

namespace {

// Used by both saving and restoring; renaming one makes placements stored earlier unreadable.
const QString WinState = QStringLiteral("WinState");
const QString WinLeft = QStringLiteral("WinLeft");
const QString WinTop = QStringLiteral("WinTop");
const QString WinHeight = QStringLiteral("WinHeight");
const QString WinWidth = QStringLiteral("WinWidth");

constexpr qint32 StateMinimised = 1;
constexpr qint32 StateMaximised = 2;

// A placement counts as visible when enough of it lies on one screen to grab the title bar.
bool onSomeScreen(const QRect &placement)
{
    constexpr int GrabSize = 40;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(placement);
        // Both directions must reach the limit: on a screen 1920 wide, a window starting at 1890
        // shows only 30 pixels and does not count.
        if (shared.width() >= GrabSize && shared.height() >= GrabSize)
            return true;
    }
    return false;
}

// The available area of the screen that shows most of the placement.
QRect areaShowing(const QRect &placement)
{
    QRect best;
    // Starting below zero lets the first screen win even when no screen shares anything with the
    // placement; the result is empty only when there is no screen.
    qint64 bestShare = -1;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(placement);
        // Multiplied in 64 bits, so that the area cannot overflow.
        const qint64 share = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (share > bestShare) {
            best = screen->availableGeometry();
            bestShare = share;
        }
    }
    return best;
}

// A placement stored on a larger screen or at another scale factor would put the title bar
// and its buttons out of reach: it is shrunk to the screen and moved fully onto it.
QRect fittedInto(const QRect &area, const QRect &placement)
{
    if (area.isEmpty())
        return placement;
    // Shrinking comes first: a size larger than the area would put the upper bounds below the
    // lower ones in the two qBound calls.
    QRect fitted(placement.topLeft(), placement.size().boundedTo(area.size()));
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1919, a window
    // 800 wide at 1500 has the upper bound 1919 - 800 + 1 = 1120 and moves there.
    fitted.moveLeft(qBound(area.left(), fitted.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(qBound(area.top(), fitted.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

void centre(QWidget &window, QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The minimum size is applied last and wins over a screen that is smaller.
    window.resize(size.boundedTo(bounds.size()).expandedTo(window.minimumSize()));
    // Centred by the size the window really took, which may differ from the one asked for.
    window.move(centredOn(bounds, window.size()));
}

qint32 intAt(const QByteArray &block, qsizetype position)
{
    // The position counts integers, not bytes. Nothing is checked here: the caller makes sure that
    // the block reaches that far.
    return qFromLittleEndian<qint32>(block.constData() + position * 4);
}

} // namespace

QString windowStateKey(const QString &windowName)
{
    return StatusKey + QLatin1Char('\\') + windowName;
}

void RestoreWindowPlacement(QWidget &window, const QString &windowName, QSize designedSize)
{
    const QString key = windowStateKey(windowName);
    const qint32 state = RegReadInteger(key, WinState, 0);
    const qint32 left = RegReadInteger(key, WinLeft, -1);
    const qint32 top = RegReadInteger(key, WinTop, -1);
    const QSize size(RegReadInteger(key, WinWidth, designedSize.width()),
                     RegReadInteger(key, WinHeight, designedSize.height()));
    // A missing position reads as -1, so it takes the same path as a negative one.
    if (left < 0 || top < 0) {
        centre(window, designedSize);
        return;
    }
    // When only the position is unusable, the stored size is kept; the designed size steps in when
    // a stored dimension is negative.
    if (!size.isValid() || !onSomeScreen(QRect(QPoint(left, top), size)))
        centre(window, size.isValid() ? size : designedSize);
    else {
        const QRect placement(QPoint(left, top), size);
        const QRect fitted = fittedInto(areaShowing(placement), placement);
        window.resize(fitted.size());
        window.move(fitted.topLeft());
    }
    // Set after the geometry, so that a maximised window has the restored placement to return to.
    // The other state flags are kept.
    if (state == StateMaximised)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    else if (state == StateMinimised)
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

void SaveWindowPlacement(const QWidget &window, const QString &windowName)
{
    const QString key = windowStateKey(windowName);
    const Qt::WindowStates states = window.windowState();
    // Minimised is tested first, because a window minimised while maximised carries both flags.
    const qint32 state = states.testFlag(Qt::WindowMinimized)   ? StateMinimised
                         : states.testFlag(Qt::WindowMaximized) ? StateMaximised
                                                                : 0;
    const bool normal = state == 0;
    const QRect placement = normal ? QRect(window.pos(), window.size()) : window.normalGeometry();
    RegWriteInteger(key, WinState, state);
    RegWriteInteger(key, WinLeft, placement.left());
    RegWriteInteger(key, WinTop, placement.top());
    RegWriteInteger(key, WinHeight, placement.height());
    RegWriteInteger(key, WinWidth, placement.width());
}

ListSortState RestoreListColumns(QHeaderView &header, const QString &windowName,
                                 const QString &listName)
{
    ListSortState sort;
    const QString key = windowStateKey(windowName);
    const qint32 size = RegDataSize(key, listName);
    QByteArray block;
    // Less than four bytes hold no count, and a length that is no multiple of four is no run of
    // integers. The header then stays untouched and no sort is reported.
    if (size < 4 || size % 4 != 0 || !RegReadBinary(key, listName, block, size))
        return sort;
    const qint32 n = intAt(block, 0);
    const qint64 words = size / 4;
    // A block shorter than its count says applies what it holds and nothing beyond.
    for (int i = 0; i < n && i < header.count() && 1 + i < words; ++i) {
        const qint32 width = intAt(block, 1 + i);
        header.setSectionHidden(i, width < 0);
        // A hidden column is not resized; the amount of its negative width has no effect.
        if (width >= 0)
            header.resizeSection(i, width);
    }
    // The last word needed has index n + 2. Three columns take six words, and 3 + 2 < 6 passes;
    // with five words the sort state is incomplete and the default is returned, though the widths
    // are already applied. The 64-bit sum keeps a huge count from overflowing.
    if (n < 0 || qint64(n) + 2 >= words)
        return sort;
    sort.column = intAt(block, n + 1);
    if (sort.column >= header.count())
        sort.column = 0;
    else if (sort.column < 0)
        sort.column = -1;
    sort.descending = intAt(block, n + 2) != 0;
    return sort;
}

void saveListColumns(const QHeaderView &header, const QString &windowName, const QString &listName,
                     ListSortState sort)
{
    QByteArray block;
    // Two columns, the first 120 wide and the second hidden, sorted descending by the first, give
    // 2, 120, -1, 0, 1: 20 bytes.
    const auto append = [&block](qint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        block.append(bytes, 4);
    };
    append(header.count());
    // Qt reports size 0 for a hidden section, and a stored 0 would come back as visible, so at
    // least -1 is written.
    for (int i = 0; i < header.count(); ++i)
        append(header.isSectionHidden(i) ? -qMax(1, header.sectionSize(i)) : header.sectionSize(i));
    append(sort.column);
    append(sort.descending ? 1 : 0);
    regWriteBinary(windowStateKey(windowName), listName, block);
}

// Works in pixels of the splitter's present size, so it has to be called once the splitter has
// been laid out.
void RestoreSplitter(QSplitter &splitter, const QString &windowName, const QString &splitterName,
                     int defaultPercent)
{
    if (splitter.count() < 2)
        return;
    const qint32 percent =
        qBound(0, RegReadInteger(windowStateKey(windowName), splitterName, defaultPercent), 100);
    const bool horizontal = splitter.orientation() == Qt::Horizontal;
    // The handle belongs to neither side. At a width of 1005 with a handle of 5, 30 percent of
    // 1000 gives sizes of 300 and 700.
    const int total = (horizontal ? splitter.width() : splitter.height()) - splitter.handleWidth();
    const QWidget *first = splitter.widget(0);
    const int minimum = horizontal ? first->minimumWidth() : first->minimumHeight();
    const int share = qMax(minimum, qRound(double(total) * percent / 100.0));
    splitter.setSizes({share, qMax(0, total - share)});
}

void saveSplitter(const QSplitter &splitter, const QString &windowName, const QString &splitterName)
{
    const QList<int> sizes = splitter.sizes();
    int total = 0;
    for (const int size : sizes)
        total += size;
    // Without a laid-out size there is no share to work out; the division is avoided and the value
    // stored before stays.
    if (sizes.isEmpty() || total <= 0)
        return;
    // Whole percents are kept, so 333 of 1000 pixels is stored as 33 and comes back as 330.
    RegWriteInteger(windowStateKey(windowName), splitterName,
                    qRound(100.0 * sizes.first() / total));
}
