#include "core/model/TargetFolder.h"

#include "core/model/TArchiveJob.h"
#include "core/util/PathUtils.h"

#include <QLocale>

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString dateSuffix(const TArchiveJob &archiveJob, const QDate &today)
{
    const QString year = twoDigits(today.year() % 100);
    const QString month = twoDigits(today.month());
    const QString day = twoDigits(today.day());
    QString date;
    switch (archiveJob.DateFormat) {
    case 1:
        date = day + month + year;
        break;
    case 2:
        date = year + day + month;
        break;
    case 3:
        date = month + day + year;
        break;
    default:
        date = year + month + day;
        break;
    }
    if (!archiveJob.UseSeparator)
        return date;
    // Job files name the folder separator with a backslash (the separator list offers "\\" for a
    // dated subfolder); here it is the path delimiter, while the job keeps its "\\".
    QString separator = archiveJob.Separator;
    return separator.replace(QLatin1Char('\\'), PathDelimiter) + date;
}

QString targetFolder(const TArchiveJob &archiveJob, const QDate &today)
{
    // A folder without its trailing separator would glue the zip name onto the folder name
    // and put the archive next to the folder instead of into it.
    if (!archiveJob.AutoDate)
        return archiveJob.TargetDir.isEmpty()
                   ? QString()
                   : IncludeTrailingChar(archiveJob.TargetDir, PathDelimiter);
    QString folder = ExcludeTrailingChar(archiveJob.TargetDir, PathDelimiter);
    // The root has no name to extend; the dated folder goes below it rather than into the
    // process's working folder.
    if (folder.isEmpty() && archiveJob.TargetDir.startsWith(PathDelimiter))
        folder = PathDelimiter;
    return folder + dateSuffix(archiveJob, today) + PathDelimiter;
}

QString zipFilePath(const TArchiveJob &archiveJob, const QDate &today)
{
    return targetFolder(archiveJob, today) + archiveJob.ZipName;
}

QString lastFolderText(const TArchiveJob &archiveJob)
{
    return archiveJob.LastDir.isEmpty() ? QStringLiteral("nicht gesichert") : archiveJob.LastDir;
}

QString lastTimeText(const TArchiveJob &archiveJob)
{
    if (!archiveJob.LastTime.isValid())
        return QStringLiteral("unbekannt");
    const QLocale locale;
    const QString date = locale.toString(archiveJob.LastTime.date(), QLocale::ShortFormat);
    if (archiveJob.LastTime.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') +
           locale.toString(archiveJob.LastTime.time(), QLocale::LongFormat);
}

QString displayText(const QString &text)
{
    const QString shown = ExcludeTrailingChar(text, PathDelimiter);
    return shown.isEmpty() && !text.isEmpty() ? QString(PathDelimiter) : shown;
}
