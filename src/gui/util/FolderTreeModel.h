#pragma once

#include "core/util/TDriveType.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A drive as the folder tree shows it under its top node.
struct DriveEntry
{
    QString text;     // what the node shows
    QString rootPath; // with trailing separator
    QIcon icon;
};

// The lazily filled tree of TDirTreeView: one top node, the drives under it, their folders
// below. A drive or folder node carries an expand marker until its folders were listed, which
// happens when the view first asks for them (fetchMore), so a tree of a whole disk costs only
// what the user opened. A folder is listed on a thread of its own: a folder that answers
// slowly (a large one, a hung network mount) never blocks the window. The model waits a moment
// for the answer, so that a local folder is there at once; a later answer fills the folder in
// when it comes and is announced by folderListed.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // Replaces the whole tree by the top node with these drives. drivesOnly: the drives get no
    // expand marker.
    void loadDrives(const QList<DriveEntry> &drives, bool drivesOnly);

    QModelIndex topIndex() const;
    // Path of the node with trailing separator; empty for the top node and for no node.
    QString PathOf(const QModelIndex &index) const;
    // The drive whose root path is the longest folder-wise start of path; invalid for none.
    QModelIndex driveFor(const QString &path) const;
    // The child folder of that name, listing the parent's folders first when needed: the
    // exact name wins over one that differs only in letter case. Invalid when there is none.
    QModelIndex childNamed(const QModelIndex &parent, const QString &name);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Whether the node's folders are being listed right now.
    bool isListing(const QModelIndex &index) const;

    // What lists a folder's subfolders (on a thread of its own); tests put a slow one in. An
    // empty one restores the file system's.
    using FolderLister = std::function<QStringList(const QString &path)>;
    static void setFolderLister(FolderLister lister);

signals:
    // A listing that came after the model stopped waiting for it filled its node.
    void folderListed(const QModelIndex &index);

private:
    struct Node;
    struct Channel;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    void startListing(Node *node);
    void takeListing(quint64 token, const QStringList &names);
    void insertFolders(Node *node, QStringList names);

    std::unique_ptr<Node> m_root; // invisible; its one child is the top node
    QIcon m_folderIcon;
    std::shared_ptr<Channel> m_channel; // shared with the listings under way
    QHash<quint64, Node *> m_listings;  // token of each listing under way -> its node
    quint64 m_nextToken = 1;
};
