#pragma once

#include "core/util/TDriveType.h"

#include <QLabel>
#include <QPointer>
#include <QTreeView>

class FolderTreeModel;

// A tree of the machine's drives and folders, filled as the user opens it. Under a top node
// for the machine come the user's home folder, "/" and the other mounted volumes of the
// wanted drive types; under them their folders.
class TDirTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TDirTreeView(QWidget *parent = nullptr);

    // The selected folder with trailing separator ("/" for the root); empty when the top node
    // is selected.
    QString Directory() const { return m_directory; }
    // Selects the folder, or the deepest of its folders that exists; the top node for an
    // empty text or a path that no drive holds. Ignored when the value equals the current one.
    // takeFocus: the tree takes the keyboard; not while the user types a path elsewhere, whose
    // keys its type-ahead would otherwise swallow.
    void setDirectory(const QString &directory, bool takeFocus = true);

    DriveTypeSet DriveTypes() const { return m_driveTypes; }
    void setDriveTypes(DriveTypeSet types);
    bool DrivesOnly() const { return m_drivesOnly; }
    void setDrivesOnly(bool drivesOnly);
    // When set, the drives are loaded as soon as the tree is shown; otherwise by Refresh or
    // the first SetDirectory.
    bool LoadOnCreate() const { return m_loadOnCreate; }
    void setLoadOnCreate(bool load) { m_loadOnCreate = load; }
    // A label that always shows Directory without its trailing separator.
    QLabel *DirLabel() const { return m_dirLabel; }
    void setDirLabel(QLabel *label);

    // Reloads the drives and selects Directory again.
    void Refresh();

signals:
    // After the selection changed and Directory was updated.
    void OnChange();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void ensureLoaded();
    void loadDrives();
    void selectPath(const QString &path, bool takeFocus = true);
    QModelIndex deepestNodeOf(const QString &path);
    void makeCurrent(const QModelIndex &index, bool takeFocus = true);
    bool isOnTopNodeText(const QPoint &position) const;
    void showInLabel();

    FolderTreeModel *m_model;
    QString m_directory;
    DriveTypeSet m_driveTypes = DefaultDriveTypes;
    bool m_drivesOnly = false;
    bool m_loadOnCreate = true;
    bool m_loaded = false;
    bool m_reloading = false; // no change handling while the model is replaced
    QString m_pendingPath;    // selected as far as listed; the rest follows a slow listing
    bool m_pendingFocus = true;
    bool m_selecting = false;
    QPointer<QLabel> m_dirLabel;
};
