/*
 * Turns a drop of local files into one filesAccepted signal and leaves the tree's items alone.
 * Entering, moving and dropping each check the flag and the paths anew.
 */
#include "gui/controls/TFileTreeView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

TFileTreeView::TFileTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void TFileTreeView::setCanAcceptFiles(bool accept)
{
    m_canAcceptFiles = accept;
}

QStringList TFileTreeView::localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // A drop of one file and one web address yields just the file's path.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void TFileTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_canAcceptFiles && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The base class is not called, since it would judge by the item under the pointer; this way the
// whole view takes drops.
void TFileTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_canAcceptFiles && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFileTreeView::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    // The flag may have changed since the drag entered.
    if (!m_canAcceptFiles || paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesAccepted(paths);
}
