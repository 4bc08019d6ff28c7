/*
 * Generates, stores and reads back the systemd timer and service of a job, and builds the
 * equivalent crontab line. All file names derive from unitName, so the same job path leads to the
 * same pair of units without any index. The timer file is also the store: its private keys hold
 * the job path and the schedule, which read and entries parse again. Nothing here talks to
 * systemd; after units change, the manager has to reload them before it sees the new text. Each
 * output has its own quoting rules, so the helpers for ExecStart=, Description= and cron are not
 * interchangeable.
 */
#include "core/schedule/ScheduleUnits.h"

#include "core/util/FileReplacer.h"
#include "core/util/XdgFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

namespace {

const QString UnitPrefix = QStringLiteral("packwart-");
// Keys systemd ignores (the "X-" prefix) that let the program find its own units again: the
// job file percent-encoded, so that no character of a path can break the unit file.
const QString JobKey = QStringLiteral("X-PackwartJob=");
const QString ScheduleKey = QStringLiteral("X-PackwartSchedule=");

// Returns the rest of the first line that starts with key, or an empty string when there is none.
// Section headers are ignored, so a key counts wherever it stands in the file.
QString keyValue(const QString &text, const QString &key)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}

const QString NotifyKey = QStringLiteral("X-PackwartNotify=");
const QString NotifyAlways = QStringLiteral("always");
const QString NotifyAlwaysSwitch = QStringLiteral("--notify-always");

// The schedule a timer of ours holds.
Schedule scheduleIn(const QString &timerText)
{
    // A timer without the notify key gives an empty value here, which reads as false; timerText
    // therefore writes the key only when the option is on.
    Schedule schedule = Schedule::fromText(keyValue(timerText, ScheduleKey));
    schedule.notifyAlways = keyValue(timerText, NotifyKey) == NotifyAlways;
    return schedule;
}

// The hash in the unit name depends on this form, so every spelling of a path must pass through
// here: "/a/b/../job" and "/a/job" give one unit. Symbolic links are not resolved, so a link and
// its target count as two jobs. A relative path is taken from the current directory.
QString absoluteJob(const QString &jobFile)
{
    return QDir::cleanPath(QFileInfo(jobFile).absoluteFilePath());
}

// A name part systemd accepts as it is: letters, digits, "-" and "_".
QString readablePart(const QString &jobFile)
{
    // Only for people who read the unit list; the hash tells jobs apart. "my job.v2.ini" gives
    // "my_job_v2": the last suffix goes, and each other character, a hyphen included, becomes "_".
    // The part ends after 32 characters.
    QString part;
    for (const QChar c : QFileInfo(jobFile).completeBaseName()) {
        if (part.size() == 32)
            break;
        const bool plain = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
        part.append(plain ? c : QLatin1Char('_'));
    }
    return part.isEmpty() ? QStringLiteral("job") : part;
}

QString description(const QString &jobFile)
{
    // A name may hold any character but a line break must not end the key.
    QString name = QFileInfo(jobFile).fileName();
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return QStringLiteral("Description=Packwart: Sicherung „") +
           ScheduleUnits::escapedSpecifiers(name) + QStringLiteral("“\n");
}

} // namespace

ScheduleUnits::ScheduleUnits(QString unitFolder, QString program)
    : m_folder(std::move(unitFolder)), m_program(std::move(program))
{}

QString ScheduleUnits::defaultFolder()
{
    return xdgBaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
           QStringLiteral("/systemd/user");
}

QString ScheduleUnits::unitName(const QString &jobFile)
{
    // 12 hex digits are 48 bits of the hash. Changing the length, the hash or the prefix would
    // leave existing units unfound under their old names.
    const QByteArray hash =
        QCryptographicHash::hash(absoluteJob(jobFile).toUtf8(), QCryptographicHash::Sha256);
    return UnitPrefix + readablePart(jobFile) + QLatin1Char('-') +
           QString::fromLatin1(hash.toHex().left(12));
}

QString ScheduleUnits::timerPath(const QString &jobFile) const
{
    return m_folder + QLatin1Char('/') + unitName(jobFile) + QStringLiteral(".timer");
}

QString ScheduleUnits::servicePath(const QString &jobFile) const
{
    return m_folder + QLatin1Char('/') + unitName(jobFile) + QStringLiteral(".service");
}

namespace {

// Builds one double-quoted word for ExecStart=. The "%" is doubled in every word because
// specifiers are expanded even inside quotes, while "$" is doubled only where expandsVariables
// says that systemd would replace variables.
QString quotedExecWord(const QString &argument, bool expandsVariables)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        case '%':
            quoted += QStringLiteral("%%");
            break;
        case '$':
            quoted += expandsVariables ? QStringLiteral("$$") : QStringLiteral("$");
            break;
        default:
            // Other control characters become two hex digits, for instance 0x1B as \x1b; the
            // padding keeps 0x01 from shrinking to a single digit.
            if (c.unicode() < 0x20)
                quoted += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

} // namespace

QString ScheduleUnits::execCommand(const QString &program, const QStringList &arguments)
{
    // systemd refuses a program path with quotes, backslashes or control characters however
    // it is quoted; env starts it from an argument, where any character may stand.
    const bool refused = std::any_of(program.cbegin(), program.cend(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') ||
               c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    // With env in front, the program is no longer the command but its first argument, so its "$"
    // must be doubled as well. /opt/a"b gives "/usr/bin/env" "/opt/a\"b", followed by the
    // arguments.
    QString command = refused ? quotedExecWord(QStringLiteral("/usr/bin/env"), false) +
                                    QLatin1Char(' ') + quotedExecWord(program, true)
                              : quotedExecWord(program, false);
    for (const QString &argument : arguments)
        command += QLatin1Char(' ') + quotedExecWord(argument, true);
    return command;
}

QString ScheduleUnits::escapedSpecifiers(const QString &text)
{
    return QString(text).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QString ScheduleUnits::quotedCronWord(const QString &word)
{
    // A plain word stays readable as it is.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+=-]+$"));
    // The "+" in the expression demands at least one character, so an empty word falls through and
    // comes out as '' instead of vanishing from the line.
    if (plain.match(word).hasMatch())
        return word;
    // cron turns an unescaped "%" into a line break before sh sees the line.
    QString quoted = QString(word)
                         .replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                         .replace(QLatin1Char('%'), QStringLiteral("\\%"));
    // Inside single quotes sh leaves everything alone except the quote itself, which has to close
    // the string, add an escaped quote and open it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList ScheduleUnits::runArguments(const QString &jobFile, const Schedule &schedule)
{
    // Shared by the service and the crontab line, so that both start the same run. The path is
    // made absolute because neither systemd nor cron starts in the directory the user was in.
    QStringList arguments{QStringLiteral("--run"), absoluteJob(jobFile)};
    if (schedule.notifyAlways)
        arguments.append(NotifyAlwaysSwitch);
    return arguments;
}

QString ScheduleUnits::serviceText(const QString &jobFile, const Schedule &schedule) const
{
    // Made absolute once at the start; the helpers below normalise it again, which changes nothing
    // on a path that is already clean.
    const QString job = absoluteJob(jobFile);
    return QStringLiteral("[Unit]\n") + description(job) +
           QString::fromUtf8(QUrl::toPercentEncoding(job)).prepend(JobKey) +
           QStringLiteral("\n\n[Service]\nType=oneshot\n"
                          // No window even when the session's manager knows a display.
                          "Environment=QT_QPA_PLATFORM=offscreen\n"
                          "Nice=10\n"
                          "IOSchedulingClass=idle\n"
                          // A notice waits for its answer in a process of its own, which
                          // must outlive the run.
                          "KillMode=process\n"
                          "ExecStart=") +
           execCommand(m_program, runArguments(job, schedule)) + QLatin1Char('\n');
}

QString ScheduleUnits::timerText(const QString &jobFile, const Schedule &schedule)
{
    // The percent-encoded path is plain ASCII without "%" problems for the parser of entries,
    // which decodes it again. The schedule is kept as its own text because OnCalendar= is not
    // parsed back.
    const QString job = absoluteJob(jobFile);
    QString text = QStringLiteral("[Unit]\n") + description(job) + JobKey +
                   QString::fromUtf8(QUrl::toPercentEncoding(job)) + QLatin1Char('\n') +
                   ScheduleKey + schedule.toText() + QLatin1Char('\n');
    if (schedule.notifyAlways)
        text += NotifyKey + NotifyAlways + QLatin1Char('\n');
    text += QStringLiteral("\n[Timer]\n");
    if (schedule.kind == Schedule::Kind::AtLogin) {
        // For a user's manager the start-up is the login.
        text += QStringLiteral("OnStartupSec=1min\n");
    } else {
        // A run missed while the machine was off happens at the next start.
        text += QStringLiteral("OnCalendar=") + schedule.onCalendar() +
                QStringLiteral("\nPersistent=true\n");
    }
    // Names the service outright; it must match the file name that servicePath produces for the
    // same job.
    text += QStringLiteral("Unit=") + unitName(job) +
            QStringLiteral(".service\n\n[Install]\nWantedBy=timers.target\n");
    return text;
}

bool ScheduleUnits::write(const QString &jobFile, const Schedule &schedule, QString *error) const
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(m_folder);
        return false;
    }
    // The service goes first, so that a timer file is not put in place before the service it
    // starts.
    FileReplacer::Result result =
        FileReplacer::replace(servicePath(jobFile), serviceText(jobFile, schedule).toUtf8());
    if (result.ok())
        result = FileReplacer::replace(timerPath(jobFile), timerText(jobFile, schedule).toUtf8());
    // A failure of either step removes both files, including units from an earlier successful
    // write: afterwards the job has no schedule rather than half of one.
    if (!result.ok()) {
        (void)remove(jobFile);
        if (error)
            *error = result.reason;
        return false;
    }
    return true;
}

bool ScheduleUnits::remove(const QString &jobFile) const
{
    // The results of the single removals are ignored, as a missing file is no failure. What counts
    // is the check below that neither path exists any more.
    for (const QString &path : {timerPath(jobFile), servicePath(jobFile)})
        QFile::remove(path);
    return !QFile::exists(timerPath(jobFile)) && !QFile::exists(servicePath(jobFile));
}

Schedule ScheduleUnits::read(const QString &jobFile) const
{
    QFile timer(timerPath(jobFile));
    if (!timer.open(QIODevice::ReadOnly))
        return {};
    // Reading stops at 64 KiB, which bounds the work if something else lies under this name;
    // entries uses the same limit.
    return scheduleIn(QString::fromUtf8(timer.read(64 * 1024)));
}

QList<ScheduleUnits::Entry> ScheduleUnits::entries() const
{
    QList<Entry> found;
    const QStringList timers =
        QDir(m_folder).entryList({UnitPrefix + QStringLiteral("*.timer")}, QDir::Files, QDir::Name);
    for (const QString &name : timers) {
        QFile timer(m_folder + QLatin1Char('/') + name);
        if (!timer.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(timer.read(64 * 1024));
        // Files that share the prefix but carry no job key decode to an empty path and are left
        // out of the list.
        const QString job = QUrl::fromPercentEncoding(keyValue(text, JobKey).toLatin1());
        if (job.isEmpty())
            continue;
        // Cuts off ".timer", which is 6 characters long, to get the name that unitName would
        // return.
        found.append({name.chopped(6), job, scheduleIn(text)});
    }
    return found;
}

QString ScheduleUnits::crontabLine(const QString &jobFile, const Schedule &schedule) const
{
    QString line = schedule.cronTime() + QStringLiteral("  ") + quotedCronWord(m_program);
    // Every argument is quoted by itself, so a blank in the job path does not split it into two
    // words for sh.
    for (const QString &argument : runArguments(jobFile, schedule))
        line += QLatin1Char(' ') + quotedCronWord(argument);
    return line;
}
