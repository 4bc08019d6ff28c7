#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

struct TArchiveJob;

// Remembers for every zip file name ever backed up here the folder and time of its last backup,
// shared by all job files that name the same zip file. On disk one line per entry,
// "Daten.zip=/sich/Sich_240131/45322.91687500": name, "=", folder with trailing separator and
// the day count with 8 decimals and the user's decimal separator, sorted without regard to case.
class LastBackupRegister
{
public:
    // packwart.bud in the application's data folder.
    static QString defaultPath();

    // Replaces the entries by those of the file; a missing file gives an empty register. False
    // when the file exists but cannot be read (the register is then empty).
    [[nodiscard]] bool LoadRegister(const QString &path = defaultPath());
    // Writes the register, sorted, replacing the file as a whole and creating its folder. Another
    // process (a nightly run, a second window) may have saved the file since it was loaded:
    // under a lock the file is read again, and only the names this process updated replace
    // their lines in it; the register in memory then holds the merged lines. Throws
    // PackwartError; the old file then stays as it was.
    void SaveRegister(const QString &path = defaultPath());

    // Fills LastDir and LastTime from the first entry for the archive job's ZipName (without
    // regard to case). Leaves both as they are when there is none, its value is empty, or the
    // value is damaged (no folder, or a time that is no number).
    void LookupLastBackup(TArchiveJob &archiveJob) const;
    // Replaces the first entry for ZipName by one made of ZipName, LastDir and LastTime.
    void UpdateLastBackup(const TArchiveJob &archiveJob);

    // Every line, in the sorted order in which they are saved.
    QStringList lines() const;

    // True when an archive was recorded since the register was loaded or saved.
    bool hasUpdates() const { return !m_updated.isEmpty(); }

private:
    using LinesByName = QHash<QString, QStringList>;
    static LinesByName parse(const QByteArray &bytes);
    static void insertLine(LinesByName &linesByName, const QString &line);

    // Key: the case-folded name of the lines; each list sorted, so its first line is the
    // first line of that name in the whole register.
    LinesByName m_linesByName;
    // Names updated since the register was loaded or saved.
    QSet<QString> m_updated;
};

// The register of the program, loaded at start-up.
LastBackupRegister &lastBackupRegister();
