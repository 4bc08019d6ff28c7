#pragma once

#include <QDate>
#include <QString>

struct TArchiveJob;

// Today's date in the archive job's date format ("JJMMTT" etc.; unknown formats count as 0),
// with the separator in front when the job uses one.
QString dateSuffix(const TArchiveJob &archiveJob, const QDate &today);

// The folder that receives the archive today, ending with the separator: TargetDir, with the
// date suffix appended to its last folder name when AutoDate is on. Computing it touches no
// file system: showing the folder must not leave a day's empty folder behind; the run creates
// the folder it writes into.
QString targetFolder(const TArchiveJob &archiveJob, const QDate &today = QDate::currentDate());

// Target folder followed by ZipName.
QString zipFilePath(const TArchiveJob &archiveJob, const QDate &today = QDate::currentDate());

// "Letzte Sicherung nach:" value: LastDir, or "nicht gesichert" when none is known.
QString lastFolderText(const TArchiveJob &archiveJob);
// "Letzte Sicherung um:" value: short date and long time of the user's locale (the date alone
// at exactly midnight), or "unbekannt" when no backup is known.
QString lastTimeText(const TArchiveJob &archiveJob);
// How windows show those texts: one trailing separator removed (the root stays "/").
QString displayText(const QString &text);
