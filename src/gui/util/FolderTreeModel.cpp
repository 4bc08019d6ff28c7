#include "gui/util/FolderTreeModel.h"

#include "core/util/Collation.h"
#include "core/util/PathUtils.h"

#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <thread>

struct FolderTreeModel::Node
{
    enum class Kind
    {
        Root,
        Top,
        Drive,
        Folder
    };

    Kind kind = Kind::Root;
    QString text; // shown; for a folder its file-system name
    QString path; // with trailing separator; empty for the top node
    QIcon icon;
    bool marker = false;  // folders not listed yet
    bool listing = false; // folders being listed
    Node *parent = nullptr;
    int row = 0; // position among the parent's children, which never move once added
    std::vector<std::unique_ptr<Node>> children;

    Node *add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
};

// The way back from the listing threads. The model withdraws itself before it goes; a
// listing that ends later finds no receiver and drops its result.
struct FolderTreeModel::Channel
{
    std::mutex mutex;
    FolderTreeModel *receiver = nullptr;
};

namespace {

// How long a listing may take before the window goes on without it; a local folder is listed
// well within it.
constexpr int ListingWaitMs = 250;

QStringList listSubfolders(const QString &path)
{
    // Hidden folders are listed, since the user may keep sources there; linked folders are
    // not, so that no link leads the tree in a circle.
    return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                QDir::NoSort);
}

FolderTreeModel::FolderLister &folderLister()
{
    static FolderTreeModel::FolderLister lister;
    return lister;
}

// The open folder shows in the selected state, as in the file managers.
QIcon folderIconWithOpenState()
{
    const QIcon closed = QFileIconProvider().icon(QFileIconProvider::Folder);
    const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"));
    if (open.isNull())
        return closed;
    QIcon icon;
    for (const QSize &size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon;
}

class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<Node>()),
      m_folderIcon(folderIconWithOpenState()), m_channel(std::make_shared<Channel>())
{
    m_channel->receiver = this;
}

FolderTreeModel::~FolderTreeModel()
{
    const std::lock_guard lock(m_channel->mutex);
    m_channel->receiver = nullptr;
}

void FolderTreeModel::setFolderLister(FolderLister lister)
{
    folderLister() = std::move(lister);
}

void FolderTreeModel::loadDrives(const QList<DriveEntry> &drives, bool drivesOnly)
{
    beginResetModel();
    // Listings under way belong to nodes that go now.
    m_listings.clear();
    m_root = std::make_unique<Node>();
    auto top = std::make_unique<Node>();
    top->kind = Node::Kind::Top;
    top->text = QStringLiteral("Computer");
    top->icon = QFileIconProvider().icon(QFileIconProvider::Computer);
    Node *topNode = m_root->add(std::move(top));
    for (const DriveEntry &drive : drives) {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Drive;
        node->text = drive.text;
        node->path = drive.rootPath;
        node->icon = drive.icon;
        node->marker = !drivesOnly;
        topNode->add(std::move(node));
    }
    endResetModel();
}

QModelIndex FolderTreeModel::topIndex() const
{
    return m_root->children.empty() ? QModelIndex() : createIndex(0, 0, m_root->children[0].get());
}

QString FolderTreeModel::PathOf(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->path : QString();
}

QModelIndex FolderTreeModel::driveFor(const QString &path) const
{
    // Only an absolute path lies on a drive.
    if (!path.startsWith(PathDelimiter))
        return {};
    const QModelIndex top = topIndex();
    const QString wanted = IncludeTrailingChar(path, PathDelimiter);
    QModelIndex best;
    qsizetype bestLength = 0;
    for (int row = 0; row < rowCount(top); ++row) {
        const QModelIndex drive = index(row, 0, top);
        const QString root = PathOf(drive);
        if (wanted.startsWith(root) && root.size() > bestLength) {
            best = drive;
            bestLength = root.size();
        }
    }
    return best;
}

QModelIndex FolderTreeModel::childNamed(const QModelIndex &parent, const QString &name)
{
    Node *node = nodeOf(parent);
    if (!node || name.isEmpty())
        return {};
    if (node->marker)
        fetchMore(parent);
    Node *caseless = nullptr;
    for (const auto &child : node->children) {
        if (child->text == name)
            return indexOf(child.get());
        if (!caseless && child->text.compare(name, Qt::CaseInsensitive) == 0)
            caseless = child.get();
    }
    return caseless ? indexOf(caseless) : QModelIndex();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = parent.isValid() ? nodeOf(parent) : m_root.get();
    if (!node || column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[std::size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    if (!node || !node->parent || node->parent == m_root.get())
        return {};
    return indexOf(node->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    const Node *node = parent.isValid() ? nodeOf(parent) : m_root.get();
    return node ? int(node->children.size()) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    case Qt::DecorationRole:
        return node->kind == Node::Kind::Folder ? m_folderIcon : node->icon;
    case Qt::ToolTipRole:
        return node->kind == Node::Kind::Drive ? ExcludeTrailingChar(node->path, PathDelimiter)
                                               : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    // The top node stands for the machine, not a folder: it can be opened but not chosen.
    if (node->kind == Node::Kind::Top)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = parent.isValid() ? nodeOf(parent) : m_root.get();
    return node && (node->marker || !node->children.empty());
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && node->marker;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    Node *node = nodeOf(parent);
    if (!node || !node->marker)
        return;
    node->marker = false;
    startListing(node);
}

bool FolderTreeModel::isListing(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->listing;
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? static_cast<Node *>(index.internalPointer())
                                                    : nullptr;
}

QModelIndex FolderTreeModel::indexOf(Node *node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, node);
}

void FolderTreeModel::startListing(Node *node)
{
    const quint64 token = m_nextToken++;
    m_listings.insert(token, node);
    node->listing = true;
    const FolderLister lister = folderLister() ? folderLister() : FolderLister(listSubfolders);
    // Detached: a listing stuck in a hung mount must not keep the program from ending.
    std::thread([channel = m_channel, lister, path = node->path, token] {
        const QStringList names = lister(path);
        const std::lock_guard lock(channel->mutex);
        if (FolderTreeModel *model = channel->receiver)
            QMetaObject::invokeMethod(
                model, [model, token, names] { model->takeListing(token, names); },
                Qt::QueuedConnection);
    }).detach();

    const WaitCursor wait;
    QEventLoop loop;
    const QMetaObject::Connection arrived =
        connect(this, &FolderTreeModel::folderListed, &loop, [this, &loop, token] {
            if (!m_listings.contains(token))
                loop.quit();
        });
    QTimer::singleShot(ListingWaitMs, &loop, &QEventLoop::quit);
    // Typing goes on into the focused control once the wait is over; nothing is lost.
    if (m_listings.contains(token))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(arrived);
}

void FolderTreeModel::takeListing(quint64 token, const QStringList &names)
{
    Node *node = m_listings.take(token);
    if (!node)
        return; // the tree was loaded anew meanwhile
    node->listing = false;
    insertFolders(node, names);
    emit folderListed(indexOf(node));
}

void FolderTreeModel::insertFolders(Node *node, QStringList names)
{
    const QModelIndex index = indexOf(node);
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    if (names.isEmpty()) {
        // The expand marker goes away now that the node is known to be empty.
        emit dataChanged(index, index);
        return;
    }
    beginInsertRows(index, 0, int(names.size()) - 1);
    for (const QString &name : std::as_const(names)) {
        auto child = std::make_unique<Node>();
        child->kind = Node::Kind::Folder;
        child->text = name;
        child->path = node->path + name + PathDelimiter;
        child->marker = true;
        node->add(std::move(child));
    }
    endInsertRows();
}
