#include "core/model/TLastBackupRegister.h"

#include "core/model/DayCount.h"
#include "core/model/FileErrors.h"
#include "core/model/TArchiveJob.h"
#include "core/util/Collation.h"
#include "core/util/Cp1252.h"
#include "core/util/PathUtils.h"
#include "core/util/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QChar NameValueSeparator = QLatin1Char('=');

QString nameKey(const QString &name)
{
    return name.toCaseFolded();
}

// A line without "=" has an empty name and an empty value, so it is kept but never used.
QString nameOf(const QString &line)
{
    const qsizetype separator = line.indexOf(NameValueSeparator);
    return separator < 0 ? QString() : line.left(separator);
}

QString valueOf(const QString &line)
{
    const qsizetype separator = line.indexOf(NameValueSeparator);
    return separator < 0 ? QString() : line.mid(separator + 1);
}

// A register written by the Windows program is code page 1252; ours is UTF-8.
QString decodeRegister(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return Cp1252::toUnicode(bytes);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}

QStringList splitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString dayCountText(const QDateTime &time)
{
    return QString::number(DateTimeToDayCount(time), 'f', 8)
        .replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// The user's decimal separator, and "." and "," both: registers move between machines.
QDateTime parseDayCount(QString text)
{
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double dayCount = QLocale::c().toDouble(text, &ok);
    return ok ? DayCountToDateTime(dayCount) : QDateTime();
}

} // namespace

QString TLastBackupRegister::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/packwart.bud");
}

// Far above the register of any real set of jobs (one short line per archive).
constexpr qint64 RegisterCap = 64 * 1024 * 1024;

bool TLastBackupRegister::LoadRegister(const QString &path)
{
    m_linesByName.clear();
    // Not blindly read: a FIFO would block, /dev/zero fill the memory.
    RegularFile file(path, RegisterCap);
    if (file.status() == RegularFile::Status::Missing)
        return true;
    const QByteArray bytes = file.readAll();
    if (!file.isOpen())
        return false;

    // Sorting once and dropping equal neighbours keeps a long file from costing a sorted
    // insertion per line; a stable sort keeps the first of equal lines, as adding them one by
    // one would.
    QStringList lines = splitLines(decodeRegister(bytes));
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    std::stable_sort(lines.begin(), lines.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    const auto last =
        std::unique(lines.begin(), lines.end(), [&collator](const QString &a, const QString &b) {
            return collator.compare(a, b) == 0;
        });
    lines.erase(last, lines.end());
    for (const QString &line : std::as_const(lines))
        m_linesByName[nameKey(nameOf(line))].append(line);
    return true;
}

void TLastBackupRegister::SaveRegister(const QString &path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    for (const QString &line : Lines())
        bytes += line.toUtf8() + "\r\n";
    WriteFileAtomically(path, bytes);
}

void TLastBackupRegister::LookupLastBackup(TArchiveJob &archiveJob) const
{
    const auto it = m_linesByName.constFind(nameKey(archiveJob.ZipName));
    if (it == m_linesByName.cend() || it->isEmpty())
        return;
    const QString value = valueOf(it->first());
    if (value.isEmpty())
        return;
    const SplitPathResult parts = SplitPath(value);
    const QDateTime time = parseDayCount(parts.name);
    if (parts.folder.isEmpty() || !time.isValid())
        return;
    archiveJob.LastDir = parts.folder;
    archiveJob.LastTime = time;
}

void TLastBackupRegister::UpdateLastBackup(const TArchiveJob &archiveJob)
{
    const auto it = m_linesByName.find(nameKey(archiveJob.ZipName));
    if (it != m_linesByName.end()) {
        it->removeFirst();
        if (it->isEmpty())
            m_linesByName.erase(it);
    }
    insertLine(archiveJob.ZipName + NameValueSeparator + archiveJob.LastDir +
               dayCountText(archiveJob.LastTime));
}

void TLastBackupRegister::insertLine(const QString &line)
{
    // A zip name holding "=" gives a line of another name: it is never found again.
    QStringList &lines = m_linesByName[nameKey(nameOf(line))];
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    const auto place = std::lower_bound(
        lines.begin(), lines.end(), line,
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (place == lines.end() || collator.compare(*place, line) != 0)
        lines.insert(place, line);
}

QStringList TLastBackupRegister::Lines() const
{
    QStringList lines;
    for (const QStringList &named : m_linesByName)
        lines += named;
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    // Lines the collator finds equal come from different names; their plain order keeps the
    // file the same from save to save.
    std::sort(lines.begin(), lines.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return lines;
}

TLastBackupRegister &LastBackupRegister()
{
    static TLastBackupRegister reg;
    return reg;
}
