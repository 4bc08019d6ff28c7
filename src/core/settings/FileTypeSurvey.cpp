/*
 * Walks folder trees to count files by extension or to list those that match one pattern, and
 * keeps a sorted table of patterns with check marks. Both searches configure a FolderWalk with
 * callbacks and run it on the calling thread; a stop flag ends it early with a partial result.
 * FileTypeSurvey does not touch the disk: load merges counts with the patterns chosen before, the
 * check marks are then edited, and result joins the checked patterns into one text.
 */
#include "core/settings/FileTypeSurvey.h"

#include "core/util/Collation.h"
#include "core/util/DirectoryStream.h"
#include "core/util/TextUtils.h"
#include "core/util/Wildcard.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Called for each file: the folder relative to the root ("" or "/sub/dir"), the open folder
// and the entry's name.
using FileVisitor = std::function<void(const QByteArray &relative, int folderFd, const char *name)>;

// Set root, the flags and visit before calling run(). The counters only grow, so use a new object
// for each walk. Folder paths are kept as raw bytes, which lets names that are not valid text
// still be opened.
struct FolderWalk
{
    QByteArray root;
    bool recursive = false;
    const std::atomic<bool> *stop = nullptr;
    FileVisitor visit;
    std::function<void(int partsDone, int partsTotal)> partDone;
    qint64 skippedEntries = 0;
    qint64 unreadableFolders = 0;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }

    // Visits the files of one folder and collects its subfolders; false when stopped.
    bool listFolder(const QByteArray &relative, std::vector<QByteArray> &subfolders)
    {
        const QByteArray path = root + relative;
        const DirectoryStream dir(opendir(path.isEmpty() ? "/" : path.constData()));
        if (!dir) {
            // A folder that cannot be opened is counted and passed over; only a stop request ends
            // the walk.
            ++unreadableFolders;
            return !stopped();
        }
        const int fd = dirfd(dir.get());
        while (const dirent *entry = readdir(dir.get())) {
            if (stopped())
                return false;
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            unsigned char type = entry->d_type;
            struct stat info;
            // Some file systems do not fill in d_type, so the type has to be asked for.
            // AT_SYMLINK_NOFOLLOW keeps a link recognisable for the step below.
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    ++skippedEntries;
                    continue;
                }
                // Devices and sockets are lumped in with DT_FIFO, since everything that is neither
                // file, folder nor link ends up in the same skipped count.
                type = S_ISREG(info.st_mode)   ? DT_REG
                       : S_ISDIR(info.st_mode) ? DT_DIR
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_FIFO;
            }
            // A link that does not lead to a regular file keeps DT_LNK and is counted as skipped
            // further down.
            if (type == DT_LNK) {
                // A linked file counts as the file it points to; a linked folder is never
                // entered (it could lead in circles) and a broken link is no file.
                if (fstatat(fd, name, &info, 0) == 0 && S_ISREG(info.st_mode))
                    type = DT_REG;
            }
            if (type == DT_REG)
                visit(relative, fd, name);
            else if (type == DT_DIR) {
                // Hidden folders are not entered, though hidden files are visited. A folder that
                // is passed over here does not add to skippedEntries.
                if (recursive && name[0] != '.')
                    subfolders.push_back(relative + '/' + name);
            } else
                ++skippedEntries;
        }
        return true;
    }

    // The folder's own files are the first part of the progress, each top-level subfolder
    // with everything below it one more.
    bool run()
    {
        std::vector<QByteArray> topLevel;
        if (!listFolder(QByteArray(), topLevel))
            return false;
        // Known only once the top folder has been listed: with 3 subfolders the total is 4,
        // reported as 1 of 4 here and then 2, 3 and 4 of 4.
        const int total = int(topLevel.size()) + 1;
        if (partDone)
            partDone(1, total);
        for (size_t part = 0; part < topLevel.size(); ++part) {
            // Depth first with an explicit stack: a deep tree cannot overflow the thread's stack.
            std::vector<QByteArray> stack{topLevel[part]};
            while (!stack.empty()) {
                const QByteArray folder = std::move(stack.back());
                stack.pop_back();
                std::vector<QByteArray> children;
                if (!listFolder(folder, children))
                    return false;
                // Pushed in reverse, so that the first child lies on top and is taken next: a, b,
                // c are stored as c, b, a and visited as a, b, c.
                stack.insert(stack.end(), std::make_move_iterator(children.rbegin()),
                             std::make_move_iterator(children.rend()));
            }
            if (partDone)
                partDone(int(part) + 2, total);
        }
        return !stopped();
    }
};

// Without trailing separators, since the relative parts bring their own; "/" (and the empty
// path that stands for it) becomes empty.
QByteArray rootBytes(const QString &folder)
{
    // "/data//" becomes "/data", so that adding "/sub" gives "/data/sub" with a single separator.
    QByteArray root = QFile::encodeName(folder);
    while (root.endsWith('/'))
        root.chop(1);
    return root;
}

} // namespace

// Changes A to Z only, whatever the locale; a letter such as "Ä" stays as it is. The scan lowers
// extensions by the same rule.
QString lowerAsciiLetters(QString text)
{
    for (QChar &c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

QStringList splitIncomingWildcards(const QString &wildcards)
{
    return SplitWords(lowerAsciiLetters(wildcards));
}

FileTypeScanResult scanFileTypes(const QString &folder, bool recursive,
                                 const std::atomic<bool> &stop,
                                 const FileTypeScanProgress &progress)
{
    FileTypeScanResult result;
    // Keyed by the raw bytes of the extension: one hash lookup per file, text made once per type.
    QHash<QByteArray, int> counts;
    int partsDone = 0;
    int partsTotal = 1;
    FolderWalk walk;
    walk.root = rootBytes(folder);
    walk.recursive = recursive;
    walk.stop = &stop;
    walk.visit = [&](const QByteArray &, int, const char *name) {
        ++result.files;
        // The last dot decides: "a.tar.gz" counts as ".gz" and ".profile" as ".profile". A name
        // without a dot adds to files but to no type.
        if (const char *dot = std::strrchr(name, '.')) {
            QByteArray extension(dot);
            for (char &c : extension) {
                if (c >= 'A' && c <= 'Z')
                    c = char(c + ('a' - 'A'));
            }
            ++counts[extension];
        }
        // Reports within a part once per 4096 files, so that a large folder shows movement without
        // a call for every file.
        if (progress && result.files % 4096 == 0)
            progress(partsDone, partsTotal, result.files);
    };
    walk.partDone = [&](int done, int total) {
        partsDone = done;
        partsTotal = total;
        if (progress)
            progress(done, total, result.files);
    };
    result.complete = walk.run();
    // Adds instead of assigning, because different byte sequences may decode to the same text.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        result.counts[QFile::decodeName(it.key())] += it.value();
    result.skippedEntries = walk.skippedEntries;
    result.unreadableFolders = walk.unreadableFolders;
    return result;
}

// Replaces the table. Found types come in first and unchecked, then each incoming pattern either
// checks its row or is added with count 0, so a chosen pattern survives even when no file has that
// type.
void FileTypeSurvey::load(const QStringList &incomingPatterns, const QHash<QString, int> &counts)
{
    m_rows.clear();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        insertSorted({QLatin1Char('*') + it.key(), it.value(), false});
    for (const QString &pattern : incomingPatterns) {
        const int row = findPattern(pattern);
        if (row >= 0)
            m_rows[size_t(row)].checked = true;
        else
            insertSorted({pattern, 0, true});
    }
}

int FileTypeSurvey::findPattern(const QString &pattern) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&pattern](const auto &row) {
        return row.pattern.compare(pattern, Qt::CaseInsensitive) == 0;
    });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void FileTypeSurvey::insertSorted(FileTypeRow row)
{
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    // Needs rows already sorted by this same collator, which holds as long as all rows enter
    // through here. Inserting shifts later rows, so an index from findPattern is only good until
    // the next insertion.
    const auto position = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                           [&collator](const auto &a, const auto &b) {
                                               return collator.compare(a.pattern, b.pattern) < 0;
                                           });
    m_rows.insert(position, std::move(row));
}

void FileTypeSurvey::setChecked(int row, bool checked)
{
    if (row >= 0 && size_t(row) < m_rows.size())
        m_rows[size_t(row)].checked = checked;
}

void FileTypeSurvey::checkAllPresent()
{
    // Also clears the mark of rows with count 0, that is, patterns which came from the earlier
    // choice but were not found.
    for (FileTypeRow &row : m_rows)
        row.checked = row.count > 0;
}

QString FileTypeSurvey::result() const
{
    QStringList checked;
    for (const FileTypeRow &row : m_rows) {
        if (row.checked)
            checked.append(row.pattern);
    }
    return JoinWithBlanks(checked);
}

std::vector<SurveyFile> listFilesOfType(const QString &folder, const QString &pattern,
                                        bool recursive, const std::atomic<bool> *stop)
{
    // Patterns hold only "*" and "?" as wildcards; "x.*" also matches "x", as "*.*" matches
    // every name, the way the zip writer expands them.
    const QRegularExpression full = wildcardExpression(pattern, WildcardDialect::NameList);
    const bool dotStar = pattern.endsWith(QLatin1String(".*"));
    // For "x.*" this is the expression for "x"; for "*.*" it is "*", which also takes names
    // without a dot. Without that ending it equals the first expression.
    const QRegularExpression withoutDotStar =
        wildcardExpression(dotStar ? pattern.chopped(2) : pattern, WildcardDialect::NameList);
    std::vector<SurveyFile> files;
    FolderWalk walk;
    walk.root = rootBytes(folder);
    walk.recursive = recursive;
    walk.stop = stop;
    walk.visit = [&](const QByteArray &relative, int folderFd, const char *name) {
        const QString fileName = QFile::decodeName(name);
        if (!full.match(fileName).hasMatch() && !withoutDotStar.match(fileName).hasMatch())
            return;
        struct stat info;
        // Follows links, so size and date are those of the target. A file that disappeared since
        // it was listed is left out.
        if (fstatat(folderFd, name, &info, 0) != 0)
            return;
        files.push_back({fileName, QFile::decodeName(relative), qint64(info.st_size),
                         QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec)});
    };
    if (!walk.run())
        return files; // stopped: nobody waits for the order
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    // Files with equal names from different subfolders keep the order in which the walk met them.
    std::stable_sort(files.begin(), files.end(), [&collator](const auto &a, const auto &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return files;
}

QString surveyFileLabel(const SurveyFile &file)
{
    if (file.subfolder.isEmpty())
        return file.name;
    // The subfolder begins with "/", so the label reads "a.txt  [../sub/dir]".
    return file.name + QStringLiteral("  [..") + file.subfolder + QLatin1Char(']');
}

QString surveyFileSizeText(qint64 bytes)
{
    qint64 kilobytes = bytes / 1024;
    const qint64 rest = bytes % 1024;
    // Rounds to the nearest kilobyte, and an exact half to the even number: 1536 bytes give 2 KB,
    // and 2560 bytes also give 2 KB. Up to 512 bytes show as 0 KB.
    if (rest > 512 || (rest == 512 && kilobytes % 2 != 0))
        ++kilobytes;
    return QStringLiteral("%1 KB").arg(kilobytes);
}
