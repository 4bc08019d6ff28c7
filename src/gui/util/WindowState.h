#pragma once

#include <QSize>
#include <QString>

class QHeaderView;
class QSplitter;
class QWidget;

// Placement of windows, column widths and sort state of lists and the share of a splitter,
// kept under "Status\<window name>" in the settings. Missing or unreadable values give the
// defaults; writes that fail are lost.

// The subkey of a window's values: "Status\FrmMain".
QString windowStateKey(const QString &windowName);

// Applies the stored placement. Without a stored position (or with a negative one) the window
// gets its designed size, centred on the screen; a stored placement that lies on no screen
// (a monitor that is gone) is brought back the same way, and one larger than its screen or
// reaching over its edge is fitted into the screen. Minimised comes back as normal; maximised
// is kept.
void RestoreWindowPlacement(QWidget &window, const QString &windowName, QSize designedSize);
// Stores the state and the normal (not maximised) placement.
void SaveWindowPlacement(const QWidget &window, const QString &windowName);

struct ListSortState
{
    int column = -1; // none applied
    bool descending = false;
};
// Applies the stored widths (a negative -w hides the column) and returns the stored sort
// state; a sort column beyond the list's columns becomes 0.
ListSortState RestoreListColumns(QHeaderView &header, const QString &windowName,
                                 const QString &listName);
void saveListColumns(const QHeaderView &header, const QString &windowName, const QString &listName,
                     ListSortState sort);

// Gives the first widget of the splitter the stored share of the splitter in percent (the
// default when none is stored), never less than its minimum width.
void RestoreSplitter(QSplitter &splitter, const QString &windowName, const QString &splitterName,
                     int defaultPercent);
void saveSplitter(const QSplitter &splitter, const QString &windowName,
                  const QString &splitterName);
