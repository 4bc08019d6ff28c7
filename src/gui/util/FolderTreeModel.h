#pragma once

#include "core/util/TDriveType.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// A drive as the folder tree shows it under its top node.
struct TDriveEntry
{
    QString text;     // what the node shows
    QString rootPath; // with trailing separator
    QIcon icon;
};

// The lazily filled tree of TDirTreeView: one top node, the drives under it, their folders
// below. A drive or folder node carries an expand marker until its folders were listed, which
// happens when the view first asks for them (fetchMore), so a tree of a whole disk costs only
// what the user opened.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // Replaces the whole tree by the top node with these drives. drivesOnly: the drives get no
    // expand marker.
    void LoadDrives(const QList<TDriveEntry> &drives, bool drivesOnly);

    QModelIndex TopIndex() const;
    // Path of the node with trailing separator; empty for the top node and for no node.
    QString PathOf(const QModelIndex &index) const;
    // The drive whose root path is the longest folder-wise start of path; invalid for none.
    QModelIndex DriveFor(const QString &path) const;
    // The child folder of that name, listing the parent's folders first when needed: the
    // exact name wins over one that differs only in letter case. Invalid when there is none.
    QModelIndex ChildNamed(const QModelIndex &parent, const QString &name);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct Node;

    Node *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(Node *node) const;
    void ListFolders(Node *node, const QModelIndex &index);

    std::unique_ptr<Node> m_root; // invisible; its one child is the top node
    QIcon m_folderIcon;
};
