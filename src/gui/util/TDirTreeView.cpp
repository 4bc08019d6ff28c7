#include "gui/util/TDirTreeView.h"

#include "core/util/PathUtils.h"
#include "core/util/VolumeList.h"
#include "gui/util/FolderTreeModel.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStorageInfo>

namespace {

QIcon driveIcon(TDriveType type)
{
    const QFileIconProvider provider;
    if (type == TDriveType::dtNetwork)
        return provider.icon(QFileIconProvider::Network);
    return provider.icon(QFileIconProvider::Drive);
}

QString driveText(const Volume &volume)
{
    if (volume.rootPath == QString(PathDelimiter))
        return QStringLiteral("Dateisystem (/)");
    const QString mountPoint = ExcludeTrailingChar(volume.rootPath, PathDelimiter);
    if (volume.label.isEmpty() || volume.label == mountPoint)
        return mountPoint;
    return volume.label + QStringLiteral(" (") + mountPoint + QLatin1Char(')');
}

// The user's home folder first, then "/" and the other volumes, each of a wanted type.
QList<DriveEntry> driveEntries(DriveTypeSet types)
{
    QList<DriveEntry> drives;
    const QString home = IncludeTrailingChar(QDir::homePath(), PathDelimiter);
    const QStorageInfo homeVolume(home);
    if (homeVolume.isValid() && homeVolume.isReady() &&
        types.contains(driveTypeOf(homeVolume.fileSystemType(), homeVolume.device())) &&
        home != QString(PathDelimiter)) {
        const QIcon icon = QIcon::fromTheme(QStringLiteral("user-home"),
                                            QFileIconProvider().icon(QFileIconProvider::Folder));
        drives.append({QStringLiteral("Persönlicher Ordner (") +
                           ExcludeTrailingChar(home, PathDelimiter) + QLatin1Char(')'),
                       home, icon});
    }
    for (const Volume &volume : mountedVolumes()) {
        if (types.contains(volume.type))
            drives.append({driveText(volume), volume.rootPath, driveIcon(volume.type)});
    }
    return drives;
}

} // namespace

TDirTreeView::TDirTreeView(QWidget *parent) : QTreeView(parent), m_model(new FolderTreeModel(this))
{
    connect(m_model, &FolderTreeModel::folderListed, this, [this] {
        // Within a selection the waiting is done there.
        if (m_pendingPath.isEmpty() || m_selecting)
            return;
        const QString path = m_pendingPath;
        selectPath(path, m_pendingFocus);
    });
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Deep folders widen the tree: scroll sideways instead of cutting names off.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
}

void TDirTreeView::setDirectory(const QString &directory, bool takeFocus)
{
    ensureLoaded();
    if (directory == m_directory && currentIndex().isValid())
        return;
    m_directory = directory;
    selectPath(directory, takeFocus);
}

void TDirTreeView::setDriveTypes(DriveTypeSet types)
{
    if (types == m_driveTypes)
        return;
    m_driveTypes = types;
    if (m_loaded)
        Refresh();
}

void TDirTreeView::setDrivesOnly(bool drivesOnly)
{
    if (drivesOnly == m_drivesOnly)
        return;
    m_drivesOnly = drivesOnly;
    if (m_loaded)
        Refresh();
}

void TDirTreeView::setDirLabel(QLabel *label)
{
    m_dirLabel = label;
    showInLabel();
}

void TDirTreeView::Refresh()
{
    loadDrives();
    selectPath(m_directory);
}

void TDirTreeView::showEvent(QShowEvent *event)
{
    if (m_loadOnCreate)
        ensureLoaded();
    QTreeView::showEvent(event);
}

void TDirTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // The one column is at least as wide as the view, so a selected row is marked across it.
    header()->setMinimumSectionSize(viewport()->width());
}

void TDirTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (m_reloading)
        return;
    m_directory = m_model->PathOf(current);
    showInLabel();
    emit OnChange();
}

void TDirTreeView::mousePressEvent(QMouseEvent *event)
{
    // A choice of the user's replaces a selection still waiting for a slow folder.
    m_pendingPath.clear();
    // The top node cannot be chosen; its expand marker still works.
    if (isOnTopNodeText(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TDirTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (isOnTopNodeText(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

QModelIndex TDirTreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    m_pendingPath.clear();
    const QModelIndex target = QTreeView::moveCursor(cursorAction, modifiers);
    // Keys do not reach the top node either, unless nothing else is selected.
    if (target == m_model->topIndex() && currentIndex().isValid())
        return currentIndex();
    return target;
}

void TDirTreeView::ensureLoaded()
{
    if (!m_loaded)
        loadDrives();
}

void TDirTreeView::loadDrives()
{
    m_reloading = true;
    m_model->loadDrives(driveEntries(m_driveTypes), m_drivesOnly);
    m_loaded = true;
    expand(m_model->topIndex());
    m_reloading = false;
}

void TDirTreeView::selectPath(const QString &path, bool takeFocus)
{
    m_selecting = true;
    const QModelIndex deepest = deepestNodeOf(path);
    m_selecting = false;
    // A folder on the way that is slow to list: the selection goes on when its folders come.
    const bool waiting = m_model->isListing(deepest) &&
                         IncludeTrailingChar(path, PathDelimiter) != m_model->PathOf(deepest);
    m_pendingPath = waiting ? path : QString();
    m_pendingFocus = takeFocus;
    makeCurrent(deepest, takeFocus);
}

QModelIndex TDirTreeView::deepestNodeOf(const QString &path)
{
    const QModelIndex drive = m_model->driveFor(path);
    if (!drive.isValid())
        return m_model->topIndex();
    QModelIndex node = drive;
    const QString rest = path.mid(m_model->PathOf(drive).size());
    for (const QString &name : rest.split(PathDelimiter, Qt::SkipEmptyParts)) {
        const QModelIndex child = m_model->childNamed(node, name);
        if (!child.isValid())
            break;
        node = child;
    }
    return node;
}

void TDirTreeView::makeCurrent(const QModelIndex &index, bool takeFocus)
{
    if (!index.isValid())
        return;
    // The top node is not selectable: it becomes the current node with nothing selected.
    const auto command = index == m_model->topIndex() ? QItemSelectionModel::Clear
                                                      : QItemSelectionModel::ClearAndSelect;
    if (index == currentIndex()) {
        // No change signal for the same node; Directory still follows it.
        m_directory = m_model->PathOf(index);
        showInLabel();
        emit OnChange();
    } else {
        selectionModel()->setCurrentIndex(index, command);
    }
    scrollTo(index);
    if (takeFocus)
        setFocus();
}

bool TDirTreeView::isOnTopNodeText(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    return index.isValid() && index == m_model->topIndex() &&
           position.x() >= visualRect(index).left();
}

void TDirTreeView::showInLabel()
{
    if (!m_dirLabel)
        return;
    // The root keeps its "/" although it has nothing but its trailing separator.
    const QString shown = m_directory == QString(PathDelimiter)
                              ? m_directory
                              : ExcludeTrailingChar(m_directory, PathDelimiter);
    m_dirLabel->setText(shown);
}
