/*
 * Lists a zip archive or restores it from the command line, and turns the result into an exit
 * code. parse() fills an ArchiveCommand from the arguments and keeps a reason in its error field
 * when they do not fit together. run() reports that reason first; otherwise it lists through
 * ZipReader or hands an ExtractionRequest to ArchiveExtractor. During a restore the extractor
 * calls back into ConsoleDecisions for passwords, existing files, progress and cancelling.
 * Listings and the summary go to out, progress and problems to err, so that a script can read the
 * results alone.
 */
#include "core/app/ArchiveCommand.h"

#include "core/app/ExitCode.h"
#include "core/contents/ArchiveExtractor.h"
#include "core/engine/CancelSignal.h"
#include "core/util/FileDescriptor.h"
#include "core/util/RegularFile.h"
#include "core/util/TextUtils.h"
#include "core/zip/ZipReader.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString ListSwitch = QStringLiteral("--list");
const QString ExtractSwitch = QStringLiteral("--extract");
const QString ToSwitch = QStringLiteral("--to");
const QString PasswordFileSwitch = QStringLiteral("--password-file");
const QString OverwriteSwitch = QStringLiteral("--overwrite");
const QString SkipOlderSwitch = QStringLiteral("--skip-older");
const QString NoPathsSwitch = QStringLiteral("--no-paths");

// The largest password file read: a password is at most 80 characters, so anything near this
// size is not one.
constexpr qint64 PasswordFileCap = 64 * 1024;

QString unreadableText(const QString &archive, const QString &problem)
{
    return QStringLiteral("Fehler!: ") +
           ArchiveExtractor::unreadableArchiveText(consoleEscaped(archive), problem);
}

// Reads a line from the terminal without showing it; null when there is no terminal.
QString readHiddenLine(const QString &prompt)
{
    // The terminal itself, not standard input, so that the question still works when input or
    // output is redirected. O_NOCTTY keeps the open from giving the process a controlling
    // terminal.
    const FileDescriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!tty.isValid())
        return {};
    struct termios saved
    {
    };
    if (::tcgetattr(tty.get(), &saved) != 0)
        return {};
    const QByteArray text = prompt.toLocal8Bit();
    (void)!::write(tty.get(), text.constData(), size_t(text.size()));
    // Changed in a copy: the untouched settings are needed to put the terminal back after the line
    // is read.
    struct termios hidden = saved;
    // Only the echo goes; the other modes stay as they were, so line editing such as backspace
    // works as usual.
    hidden.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(tty.get(), TCSAFLUSH, &hidden);
    QByteArray line;
    char c = 0;
    // Ends at the line break, which is not kept, and also at the end of input or a read error.
    while (::read(tty.get(), &c, 1) == 1 && c != '\n')
        line.append(c);
    ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
    (void)!::write(tty.get(), "\n", 1);
    // Decoded only once the line is whole, because one character can take several bytes.
    return QString::fromLocal8Bit(line);
}

// Nobody can answer a question: existing files are kept (and listed), the password comes from
// the file or the terminal, SIGINT, SIGTERM and SIGHUP cancel.
class ConsoleDecisions : public ExtractionDecisions
{
public:
    ConsoleDecisions(QString filePassword, QTextStream &err)
        : m_filePassword(std::move(filePassword)), m_err(err)
    {}

    ReplaceAnswer replace(const ReplaceQuestion &) override { return ReplaceAnswer::SkipAll; }

    PasswordReply password(const QString &entryName, bool wrongBefore, int maxLength) override
    {
        // Null means that no password file was named: run() then leaves the string as constructed.
        // With a file password the terminal is not asked.
        if (!m_filePassword.isNull())
            return {PasswordAnswer::Given, m_filePassword.left(maxLength), true};
        QString prompt =
            ArchiveExtractor::passwordPromptText(consoleEscaped(entryName), wrongBefore);
        // A carriage return would send the cursor back to the start of the line, and the rest
        // would overwrite what stands there.
        prompt.replace(QLatin1Char('\r'), QLatin1Char(' '));
        const QString typed = readHiddenLine(prompt + QStringLiteral(" Kennwort: "));
        if (typed.isNull())
            return {PasswordAnswer::SkipAll, {}, false}; // no terminal: nobody to ask
        if (typed.isEmpty())
            return {PasswordAnswer::Skip, {}, false};
        return {PasswordAnswer::Given, typed, true};
    }

    void entryStarted(int number, const QString &statusText) override
    {
        m_err << '[' << number << '/' << m_total << "] " << consoleEscaped(statusText) << '\n';
        // A write call per line would cost a restore of many small files more than their data;
        // a few flushes a second keep the progress live.
        if (!m_sinceFlush.isValid() || m_sinceFlush.hasExpired(ProgressFlushMilliseconds)) {
            // The timer is invalid before the first line, so that one shows at once. Lines at 0,
            // 50, 150 and 260 ms are flushed at 0 and at 260, the second flush carrying the two
            // that waited.
            m_err.flush();
            m_sinceFlush.start();
        }
    }
    void started(int total) override { m_total = total; }
    // Works only because run() installs the signal handling before it starts the extraction.
    bool cancelRequested() override { return cancelSignalReceived(); }
    // Each one in its line as it happens, tab-separated for scripts.
    void entryNotRestored(const NotRestoredEntry &entry) override
    {
        m_err << consoleEscaped(entry.name) << '\t' << consoleEscaped(entry.reason) << '\n';
    }

private:
    QString m_filePassword;
    static constexpr qint64 ProgressFlushMilliseconds = 200;

    // A reference: the stream must outlive this object.
    QTextStream &m_err;
    // Set by started(), which must come before the first entryStarted(), or the progress shows a
    // total of 0.
    int m_total = 0;
    QElapsedTimer m_sinceFlush;
};

// The year counts from 1900, the month is printed as it stands: day 5, month 3, year 124, 9:07
// gives "05.03.2024 09:07".
QString dateText(const ListedEntry &entry)
{
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(entry.day, 2, 10, QLatin1Char('0'))
        .arg(entry.month, 2, 10, QLatin1Char('0'))
        .arg(entry.year + 1900, 4, 10, QLatin1Char('0'))
        .arg(entry.hour, 2, 10, QLatin1Char('0'))
        .arg(entry.minute, 2, 10, QLatin1Char('0'));
}

int listArchive(const QString &archive, QTextStream &out, QTextStream &err)
{
    ZipReader reader;
    if (!reader.open(archive)) {
        err << unreadableText(archive, reader.openProblem()) << '\n';
        return int(ExitCode::Unusable);
    }
    // Counted ahead of the listing because the header line needs the number; folders are left out
    // here as they are below.
    qsizetype files = 0;
    for (qsizetype i = 0; i < reader.entryCount(); ++i)
        files += reader.isFolder(i) ? 0 : 1;
    out << files << " Dateien, " << reader.TotalSize() << " Bytes, gepackt "
        << reader.TotalSizeComp() << " Bytes (" << reader.CompFactor() << "%)\n";
    for (const ListedEntry &entry : reader.entries()) {
        if (entry.isFolder)
            continue;
        // For "a/b/c.txt" the slash is at 3, giving "c.txt" and "a/b/". Without a slash it is -1,
        // so the whole name is the file name and the folder column stays empty.
        const qsizetype slash = entry.name.lastIndexOf(QLatin1Char('/'));
        out << consoleEscaped(entry.name.mid(slash + 1)) << '\t' << dateText(entry) << '\t'
            << entry.size << '\t' << entry.factor << "%\t" << entry.compressedSize << '\t'
            << consoleEscaped(entry.name.left(slash + 1)) << '\n';
    }
    return int(ExitCode::Done);
}

} // namespace

// Must name the same switches as parse(): a new one has to be added in both places.
bool ArchiveCommand::isOwnSwitch(const QString &arg)
{
    return arg == ListSwitch || arg == ExtractSwitch || arg == ToSwitch ||
           arg == PasswordFileSwitch || arg == OverwriteSwitch || arg == SkipOlderSwitch ||
           arg == NoPathsSwitch;
}

ArchiveCommand ArchiveCommand::parse(const QStringList &args)
{
    ArchiveCommand command;
    // Moves the caller's index onto the value, so that the loop does not read it again as an
    // argument. Whatever follows is taken, even a switch: "--extract --to X" makes "--to" the
    // archive and X a pattern, and the check for a target then reports the error.
    const auto valueAfter = [&args, &command](qsizetype &i) {
        if (i + 1 < args.size())
            return args.at(++i);
        command.error = QStringLiteral("Fehler!: \"%1\" braucht einen Wert.").arg(args.at(i));
        return QString();
    };
    // Remembers that a switch was seen which "--list" refuses.
    bool restore = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == ListSwitch || arg == ExtractSwitch) {
            // A second one of either is refused, even the same switch again.
            if (command.kind != Kind::None)
                command.error = QStringLiteral("Fehler!: \"--list\" und \"--extract\" schließen "
                                               "einander aus.");
            command.kind = arg == ListSwitch ? Kind::List : Kind::Extract;
            command.archive = valueAfter(i);
        } else if (arg == ToSwitch) {
            command.target = valueAfter(i);
        } else if (arg == PasswordFileSwitch) {
            command.passwordFile = valueAfter(i);
        } else if (arg == OverwriteSwitch) {
            command.overwrite = restore = true;
        } else if (arg == SkipOlderSwitch) {
            command.skipOlder = restore = true;
        } else if (arg == NoPathsSwitch) {
            command.usePaths = false;
            restore = true;
        } else if (!arg.startsWith(QLatin1String("--"))) {
            // Unknown arguments with two dashes pass without an error here; start-up can tell them
            // apart by isOwnSwitch().
            command.patterns.append(arg);
        }
    }
    // Without "--list" or "--extract" this is no archive command, so the checks below do not
    // apply.
    if (command.kind == Kind::None)
        return command;
    // An earlier error is kept as the more exact one: "--extract a --to" reports the missing
    // value, not the missing target.
    if (command.error.isEmpty() && command.kind == Kind::Extract && command.target.isEmpty())
        command.error = QStringLiteral("Fehler!: \"--extract\" braucht den Zielordner mit "
                                       "\"--to ORDNER\".");
    if (command.error.isEmpty() && command.kind == Kind::List &&
        (restore || !command.patterns.isEmpty() || !command.target.isEmpty()))
        command.error = QStringLiteral("Fehler!: \"--list\" nimmt nur den Namen des "
                                       "Zip-Archivs.");
    return command;
}

int ArchiveCommand::run(QTextStream &out, QTextStream &err) const
{
    if (!error.isEmpty()) {
        err << error << '\n';
        return int(ExitCode::Unusable);
    }
    if (kind == Kind::List)
        return listArchive(archive, out, err);

    QString filePassword;
    // Read before the extraction starts, so that an unreadable password file ends the command with
    // nothing restored.
    if (!passwordFile.isEmpty()) {
        RegularFile file(passwordFile, PasswordFileCap);
        const QByteArray content = file.readAll();
        if (!file.isOpen()) {
            err << QStringLiteral("Fehler!: Die Kennwort-Datei \"%1\" %2.")
                       .arg(consoleEscaped(passwordFile), file.reasonText())
                << '\n';
            return int(ExitCode::Unusable);
        }
        filePassword = QString::fromUtf8(content.left(content.indexOf('\n')));
        // A file with CRLF line ends would otherwise leave a carriage return in the password.
        filePassword.remove(QLatin1Char('\r'));
    }

    // SIGINT, SIGTERM and SIGHUP cancel between blocks; the file being written is removed.
    installCancelSignals();
    ExtractionRequest request;
    request.archivePath = archive;
    request.targetFolder = target;
    request.selection = ExtractionRequest::Selection::Patterns;
    request.patterns = patterns;
    request.overwrite = overwrite;
    request.skipOlder = skipOlder;
    request.usePaths = usePaths;
    ConsoleDecisions decisions(filePassword, err);
    const ExtractionOutcome outcome = ArchiveExtractor::run(request, decisions);

    switch (outcome.status) {
    case ExtractionOutcome::Status::ArchiveUnreadable:
        err << unreadableText(archive, outcome.archiveProblem) << '\n';
        return int(ExitCode::Unusable);
    case ExtractionOutcome::Status::TargetUnusable:
        err << QStringLiteral("Fehler!: ") +
                   ArchiveExtractor::targetUnusableText(consoleEscaped(target))
            << '\n';
        return int(ExitCode::Unusable);
    // These three share the reporting below; the two above end the command with their own message.
    case ExtractionOutcome::Status::NothingMatched:
    case ExtractionOutcome::Status::Done:
    case ExtractionOutcome::Status::Cancelled:
        break;
    }
    for (const QString &pattern : outcome.unmatchedPatterns)
        err << ArchiveExtractor::unmatchedPatternText(consoleEscaped(pattern)) << '\n';
    // Returns after the unmatched patterns are listed, without a summary.
    if (outcome.status == ExtractionOutcome::Status::NothingMatched)
        return int(ExitCode::Problems);
    // Printed for a cancelled restore too, ahead of the note that it was cancelled.
    out << outcome.summaryText() << '\n';
    if (outcome.status == ExtractionOutcome::Status::Cancelled) {
        err << QStringLiteral("Abgebrochen.\n");
        return int(ExitCode::Cancelled);
    }
    if (outcome.notOnDisk)
        err << ArchiveExtractor::notOnDiskText() << '\n';
    // A single skipped entry is enough for Problems: failed 0 and skipped 1 give exit code 1, so a
    // script sees Done only for a complete restore.
    return outcome.failed == 0 && outcome.skipped == 0 && outcome.unmatchedPatterns.isEmpty() &&
                   !outcome.notOnDisk
               ? int(ExitCode::Done)
               : int(ExitCode::Problems);
}
