#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

class ProtocolList;
struct TArchiveJob;

// The old dated folders of one archive job that its retention limit lets go: after a run that
// wrote the archive into writtenFolder, every folder named exactly like the job's target
// folder with a date suffix of its format is looked at. The newest keepNewest of those that
// hold the archive stay (the written one among them), and so does the newest of each of the
// last keepWeeks weeks; of the rest, only a folder that holds nothing but this zip file, lies on
// the same file system as its parent, is no link and whose archive dates from the day its name
// says is deleted. The others stay with a protocol line saying why. Main thread only.
class BackupRetention
{
public:
    struct KeptFolder
    {
        QString folder;
        QString reason; // in German
    };

    // today only decides the century of two-digit years; the written folder's date is the
    // newest backup's, the week the weekly rule counts from.
    BackupRetention(const TArchiveJob &archiveJob, const QString &writtenFolder,
                    const QDate &today = QDate::currentDate());

    // Whether the archive job limits its dated folders at all.
    static bool applies(const TArchiveJob &archiveJob);

    // The folders the limit deletes, oldest first, without a trailing separator.
    const QStringList &foldersToDelete() const { return m_toDelete; }
    // Folders beyond the limit that stay, oldest first.
    const std::vector<KeptFolder> &keptFolders() const { return m_kept; }

    // Deletes FoldersToDelete, each checked once more right before, and adds a protocol line
    // for every folder deleted ("gelöscht: …") or kept; a folder that could not be deleted is a
    // problem of the run. Returns the folders deleted.
    QStringList apply(ProtocolList &protocol);

private:
    void addLine(ProtocolList &protocol, const QString &text, const QString &folder) const;

    QString m_zipName;
    QString m_parent;
    QStringList m_toDelete;
    QList<QDate> m_deleteDates; // the date each folder's name gives
    std::vector<KeptFolder> m_kept;
};
