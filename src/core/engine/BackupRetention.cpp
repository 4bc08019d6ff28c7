/*
 * Thins out the dated backup folders of one archive job in two steps, a plan and its execution.
 * The constructor lists the siblings of the written folder, reads a date from each name, inspects
 * the content and shares out the places by count and by week, without changing the disk. What is
 * left over goes to m_toDelete or, with a reason, to m_kept. Later apply inspects each planned
 * folder again, deletes the archive and then the empty folder, and reports to the protocol. Both
 * steps use the same inspect, working relative to an open parent descriptor.
 */
#include "core/engine/BackupRetention.h"

#include "core/engine/ProtocolList.h"
#include "core/model/TArchiveJob.h"
#include "core/model/TargetFolder.h"
#include "core/util/FileDescriptor.h"
#include "core/util/PathUtils.h"
#include "core/util/SystemErrorText.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr int DateLength = 6;

struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names in an open folder, without "." and "..".
std::optional<QList<QByteArray>> folderEntries(int folderFd)
{
    // closedir also closes the descriptor its stream was made from, so the stream gets a copy and
    // the caller's descriptor stays usable. The copy shares the read position with the original:
    // list a descriptor only once after opening it.
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return std::nullopt;
    const DirHandle dir(::fdopendir(listFd));
    // The stream owns listFd only once fdopendir has succeeded; until then it must be closed by
    // hand.
    if (!dir) {
        ::close(listFd);
        return std::nullopt;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    return names;
}

// The date the six digits give in the archive job's format; the two-digit year is the one
// nearest to today's, so that a backup of December and one of January sort across the year.
std::optional<QDate> dateOfDigits(const QString &digits, qint32 format, const QDate &today)
{
    if (digits.size() != DateLength)
        return std::nullopt;
    // toInt would also accept a sign or leading blanks, such as "+1", so each character is checked
    // first.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const auto part = [&digits](int at) { return digits.mid(at, 2).toInt(); };
    int year = 0;
    int month = 0;
    int day = 0;
    // 31 January 2024 is "310124" in format 1, "243101" in format 2, "013124" in format 3 and
    // "240131" in any other.
    switch (format) {
    case 1:
        day = part(0), month = part(2), year = part(4);
        break;
    case 2:
        year = part(0), day = part(2), month = part(4);
        break;
    case 3:
        month = part(0), day = part(2), year = part(4);
        break;
    default:
        year = part(0), month = part(2), day = part(4);
        break;
    }
    // With today in 2024, "99" first becomes 2099, which is beyond 2074, and so ends as 1999. A
    // year exactly 50 away stays in today's century.
    year += today.year() - today.year() % 100;
    if (year > today.year() + 50)
        year -= 100;
    else if (year < today.year() - 50)
        year += 100;
    // Digits that name no real day, such as 31 February, give no date, and the constructor then
    // ignores the folder.
    const QDate date(year, month, day);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// What a dated folder holds, looked at through descriptors that never follow a link.
struct Inspection
{
    enum State
    {
        NoArchive,   // not a backup of this archive job: left alone without a word
        Unknown,     // a link, unreadable, or of another day: never counted, stays, with reason
        Kept,        // a backup with more than the archive or on another device: stays, with reason
        OnlyArchive, // holds nothing but the archive: may go
    } state = NoArchive;
    // Set with Unknown and Kept, left empty with the other two; apply therefore supplies its own
    // text for NoArchive, since an empty reason there means the folder may be deleted.
    QString reason;
};

// Sorted because readdir promises no order; of five names the first three are shown, followed by
// the ellipsis.
QString foreignFilesText(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    constexpr qsizetype Shown = 3;
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < Shown; ++i)
        shown.append(QFile::decodeName(names[i]));
    QString text = QStringLiteral("enthält weitere Dateien: ") + shown.join(QStringLiteral(", "));
    if (names.size() > Shown)
        text += QStringLiteral(" …");
    return text;
}

// Sorts one entry of the parent folder into a state without changing it. The order of the checks
// matters: whatever cannot be looked at is Unknown, whatever lacks the archive is NoArchive, and
// only a folder that passes every later check becomes OnlyArchive.
Inspection inspect(int parentFd, const QByteArray &name, const QByteArray &zipName,
                   const QDate &date)
{
    struct stat st
    {
    };
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {Inspection::Unknown, systemErrorText(errno)};
    if (S_ISLNK(st.st_mode))
        return {Inspection::Unknown, QStringLiteral("ist eine Verknüpfung")};
    if (!S_ISDIR(st.st_mode))
        return {};
    struct stat parent
    {
    };
    // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the check above.
    // From here on the opened folder is examined, whatever happens to its name.
    const FileDescriptor folder(
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid() || ::fstat(folder.get(), &st) != 0 || ::fstat(parentFd, &parent) != 0)
        return {Inspection::Unknown, systemErrorText(errno)};
    const std::optional<QList<QByteArray>> names = folderEntries(folder.get());
    if (!names)
        return {Inspection::Unknown, systemErrorText(errno)};
    struct stat zip
    {
    };
    // A link or a folder with the archive's name does not count as the archive.
    if (!names->contains(zipName) ||
        ::fstatat(folder.get(), zipName.constData(), &zip, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(zip.st_mode))
        return {};
    // A different device means something is mounted on the dated folder. It still counts as a
    // backup, but is never deleted.
    if (st.st_dev != parent.st_dev)
        return {Inspection::Kept, QStringLiteral("liegt auf einem anderen Laufwerk")};
    // The archive is known to be among the names, so a second one is something foreign. That
    // includes the lock file ArchiveLock places next to an archive.
    if (names->size() > 1) {
        QList<QByteArray> others = *names;
        others.removeAll(zipName);
        return {Inspection::Kept, foreignFilesText(others)};
    }
    // A folder whose name says another day than its archive was written on may have been
    // named in another date format; its place among the backups is not known.
    const QDate written = QDateTime::fromSecsSinceEpoch(zip.st_mtim.tv_sec).date();
    // One day of difference is allowed because a run keeps its starting date past midnight: a
    // folder dated 31 January may hold an archive written on 1 February, but not one of 2
    // February.
    if (qAbs(date.daysTo(written)) > 1)
        return {Inspection::Unknown,
                QStringLiteral("das Zip-Archiv ist vom %1, nicht vom Tag im Ordnernamen")
                    .arg(written.toString(QStringLiteral("dd.MM.yyyy")))};
    return {Inspection::OnlyArchive, {}};
}

// Links in this path are followed, unlike those among the dated folders: the parent itself may be
// reached through a link.
FileDescriptor openFolder(const QString &path)
{
    return FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

QDate mondayOf(const QDate &date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: Wednesday 31 January 2024 moves back two
    // days to the 29th.
    return date.addDays(1 - date.dayOfWeek());
}

} // namespace

bool BackupRetention::applies(const TArchiveJob &archiveJob)
{
    // keepWeeks has no effect by itself: with keepNewest at 0 nothing is ever deleted.
    return archiveJob.AutoDate && archiveJob.keepNewest > 0;
}

BackupRetention::BackupRetention(const TArchiveJob &archiveJob, const QString &writtenFolder,
                                 const QDate &today)
    : m_zipName(archiveJob.ZipName)
{
    // This and each later early return leave both lists empty, so apply then does nothing.
    if (!applies(archiveJob))
        return;
    // Every dated folder of the job is its target folder with the separator and six digits.
    const QString prefix = targetFolder(archiveJob, today).chopped(DateLength + 1);
    const QString written = ExcludeTrailingChar(writtenFolder, PathDelimiter);
    // The written folder must fit the job's naming, or its siblings cannot be judged. With the
    // prefix "/b/Docs-", "/b/Docs-240131" fits (8 + 6 characters); the parent is then "/b" and the
    // siblings start with "Docs-".
    const qsizetype slash = prefix.lastIndexOf(PathDelimiter);
    if (slash < 0 || written.size() != prefix.size() + DateLength || !written.startsWith(prefix))
        return;
    const std::optional<QDate> writtenDate =
        dateOfDigits(written.right(DateLength), archiveJob.DateFormat, today);
    if (!writtenDate)
        return;
    // A slash at 0 means the parent is the root, for which left(0) would give an empty path.
    m_parent = slash == 0 ? QString(PathDelimiter) : prefix.left(slash);
    const QString namePrefix = prefix.mid(slash + 1);
    const QString writtenName = written.mid(slash + 1);

    const FileDescriptor parent = openFolder(m_parent);
    if (!parent.isValid())
        return;
    const std::optional<QList<QByteArray>> names = folderEntries(parent.get());
    if (!names)
        return;
    struct Dated
    {
        QString name;
        QDate date;
        Inspection inspection;
    };
    std::vector<Dated> dated;
    const QByteArray zipName = QFile::encodeName(m_zipName);
    for (const QByteArray &native : *names) {
        const QString name = QFile::decodeName(native);
        // The written folder is left out here because the starting values of the count and of
        // weekHeld already stand for it.
        if (name == writtenName || name.size() != namePrefix.size() + DateLength ||
            !name.startsWith(namePrefix))
            continue;
        const std::optional<QDate> date =
            dateOfDigits(name.right(DateLength), archiveJob.DateFormat, today);
        if (!date)
            continue;
        Inspection inspection = inspect(parent.get(), native, zipName, *date);
        if (inspection.state != Inspection::NoArchive)
            dated.push_back({name, *date, std::move(inspection)});
    }
    // Newest first, so that the places by count go to the newest folders and each week to its
    // newest one.
    std::sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) {
        return a.date != b.date ? a.date > b.date : a.name > b.name;
    });

    // The written folder is the newest backup and holds its week.
    qint32 keptByCount = 1;
    // The key is the number of weeks before the written folder's week, which is week 0.
    std::map<qint64, bool> weekHeld{{0, true}};
    const QDate thisMonday = mondayOf(*writtenDate);
    std::vector<const Dated *> beyond;
    for (const Dated &folder : dated) {
        // What may not be this archive's backup takes no backup's place among those kept.
        if (folder.inspection.state == Inspection::Unknown) {
            beyond.push_back(&folder);
            continue;
        }
        // Both dates are Mondays, so the division is exact: 25 January 2024 seen from 31 January
        // is 7 / 7 = 1. A folder dated in a later week gives a negative number and can stay only
        // by count.
        const qint64 weeksAgo = mondayOf(folder.date).daysTo(thisMonday) / 7;
        // Say keepNewest is 3, keepWeeks 4 and the written folder is of Wednesday 31 January 2024.
        // The 30th and 29th fill the count, the 28th stays for week 1, the 27th goes because that
        // week is held, and the 15th stays for week 2.
        if (keptByCount < archiveJob.keepNewest) {
            ++keptByCount;
            // A folder kept by count holds its week too, so an older one of that week gets no
            // extra place.
            weekHeld[weeksAgo] = true;
        } else if (weeksAgo >= 0 && weeksAgo < archiveJob.keepWeeks && !weekHeld[weeksAgo]) {
            weekHeld[weeksAgo] = true;
        } else {
            beyond.push_back(&folder);
        }
    }
    std::reverse(beyond.begin(), beyond.end());
    for (const Dated *folder : beyond) {
        const QString path = IncludeTrailingChar(m_parent, PathDelimiter) + folder->name;
        if (folder->inspection.state == Inspection::OnlyArchive) {
            // Both lists must grow together: apply looks up the date of a folder by the same
            // index.
            m_toDelete.append(path);
            m_deleteDates.append(folder->date);
        } else {
            m_kept.push_back({path, folder->inspection.reason});
        }
    }
}

QStringList BackupRetention::apply(ProtocolList &protocol)
{
    QStringList deleted;
    // These folders stay by rule, so they get a line but do not count as problems, unlike a failed
    // deletion below.
    for (const KeptFolder &kept : m_kept)
        addLine(protocol, QStringLiteral("nicht gelöscht: %1 (%2)").arg(kept.folder, kept.reason),
                kept.folder);
    if (m_toDelete.isEmpty())
        return deleted;
    const FileDescriptor parent = openFolder(m_parent);
    const QByteArray zipName = QFile::encodeName(m_zipName);
    for (qsizetype i = 0; i < m_toDelete.size(); ++i) {
        const QString &folder = m_toDelete[i];
        const QByteArray name =
            QFile::encodeName(folder.mid(folder.lastIndexOf(PathDelimiter) + 1));
        QString reason;
        if (!parent.isValid()) {
            reason = systemErrorText(errno);
        } else {
            // Looked at again: the folder may have changed since the plan was made.
            const Inspection now = inspect(parent.get(), name, zipName, m_deleteDates[i]);
            if (now.state == Inspection::Kept || now.state == Inspection::Unknown)
                reason = now.reason;
            else if (now.state == Inspection::NoArchive)
                reason = QStringLiteral("enthält das Zip-Archiv nicht mehr");
        }
        if (reason.isEmpty()) {
            const FileDescriptor dir(::openat(parent.get(), name.constData(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // AT_REMOVEDIR takes only an empty folder, so the archive has to go first. A file that
            // appeared after the second look makes this step fail instead of being deleted with
            // the folder.
            if (!dir.isValid() || ::unlinkat(dir.get(), zipName.constData(), 0) != 0 ||
                ::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
                reason = systemErrorText(errno);
        }
        if (reason.isEmpty()) {
            deleted.append(folder);
            addLine(protocol, QStringLiteral("gelöscht: ") + folder, folder);
            continue;
        }
        addLine(protocol, QStringLiteral("nicht gelöscht: %1 (%2)").arg(folder, reason), folder);
        ++protocol.Problems;
        protocol.ProblemFlag = true;
    }
    return deleted;
}

void BackupRetention::addLine(ProtocolList &protocol, const QString &text,
                              const QString &folder) const
{
    auto entry = std::make_unique<TProtocolEntry>();
    // The message stands where a source file would; ZipFile still names the archive of a folder
    // already deleted.
    entry->SourceFile = text;
    entry->ZipFile = folder + PathDelimiter + m_zipName;
    entry->Action = paRetention;
    entry->Verified = vcNotVerified;
    protocol.insert(std::move(entry));
}
