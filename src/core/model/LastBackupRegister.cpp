#include "core/model/LastBackupRegister.h"

#include "core/model/DayCount.h"
#include "core/model/FileErrors.h"
#include "core/model/TArchiveJob.h"
#include "core/util/Collation.h"
#include "core/util/Cp1252.h"
#include "core/util/PackwartError.h"
#include "core/util/PathUtils.h"
#include "core/util/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QChar NameValueSeparator = QLatin1Char('=');
constexpr int SaveLockTimeoutMs = 10000;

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
    return QString::number(dateTimeToDayCount(time), 'f', 8)
        .replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// The user's decimal separator, and "." and "," both: registers move between machines.
QDateTime parseDayCount(QString text)
{
    text.replace(QLocale().decimalPoint(), QStringLiteral("."));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double dayCount = QLocale::c().toDouble(text, &ok);
    return ok ? dayCountToDateTime(dayCount) : QDateTime();
}

QStringList sortedLines(const QHash<QString, QStringList> &linesByName)
{
    QStringList lines;
    for (const QStringList &named : linesByName)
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

} // namespace

QString LastBackupRegister::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/packwart.bud");
}

LastBackupRegister::LinesByName LastBackupRegister::parse(const QByteArray &bytes)
{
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
    LinesByName linesByName;
    for (const QString &line : std::as_const(lines))
        linesByName[nameKey(nameOf(line))].append(line);
    return linesByName;
}

// Far above the register of any real set of jobs (one short line per archive).
constexpr qint64 RegisterCap = 64 * 1024 * 1024;

bool LastBackupRegister::LoadRegister(const QString &path)
{
    m_linesByName.clear();
    m_updated.clear();
    // Not blindly read: a FIFO would block, /dev/zero fill the memory.
    RegularFile file(path, RegisterCap);
    if (file.status() == RegularFile::Status::Missing)
        return true;
    const QByteArray bytes = file.readAll();
    if (!file.isOpen())
        return false;
    m_linesByName = parse(bytes);
    return true;
}

void LastBackupRegister::SaveRegister(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Two processes saving at once must not both start from what they read before the other
    // wrote. A lock left by a process that died is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(SaveLockTimeoutMs))
        throw PackwartError(
            QStringLiteral("Die Datei \"%1\" wird von einem anderen Programm gesperrt.").arg(path));

    LinesByName merged;
    RegularFile file(path, RegisterCap);
    if (file.status() != RegularFile::Status::Missing) {
        const QByteArray bytes = file.readAll();
        if (!file.isOpen())
            throw PackwartError(QStringLiteral("Die Datei \"%1\" %2").arg(path, file.reasonText()));
        merged = parse(bytes);
    }
    for (const QString &name : std::as_const(m_updated)) {
        merged.remove(name);
        if (const auto ours = m_linesByName.constFind(name); ours != m_linesByName.cend())
            merged.insert(name, *ours);
    }
    QByteArray bytes;
    for (const QString &line : sortedLines(merged))
        bytes += line.toUtf8() + "\r\n";
    writeFileAtomically(path, bytes);
    m_linesByName = std::move(merged);
    m_updated.clear();
}

void LastBackupRegister::LookupLastBackup(TArchiveJob &archiveJob) const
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

void LastBackupRegister::UpdateLastBackup(const TArchiveJob &archiveJob)
{
    const QString key = nameKey(archiveJob.ZipName);
    m_updated.insert(key);
    // A zip name holding "=" gives a line of another name, which this update adds as well.
    m_updated.insert(nameKey(nameOf(archiveJob.ZipName + NameValueSeparator)));
    const auto it = m_linesByName.find(key);
    if (it != m_linesByName.end()) {
        it->removeFirst();
        if (it->isEmpty())
            m_linesByName.erase(it);
    }
    insertLine(m_linesByName, archiveJob.ZipName + NameValueSeparator + archiveJob.LastDir +
                                  dayCountText(archiveJob.LastTime));
}

void LastBackupRegister::insertLine(LinesByName &linesByName, const QString &line)
{
    // A zip name holding "=" gives a line of another name: it is never found again.
    QStringList &lines = linesByName[nameKey(nameOf(line))];
    const QCollator collator = programCollator(Qt::CaseInsensitive);
    const auto place = std::lower_bound(
        lines.begin(), lines.end(), line,
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    if (place == lines.end() || collator.compare(*place, line) != 0)
        lines.insert(place, line);
}

QStringList LastBackupRegister::lines() const
{
    return sortedLines(m_linesByName);
}

LastBackupRegister &lastBackupRegister()
{
    static LastBackupRegister reg;
    return reg;
}
