/*
 * Feeds the zip writer, records what it reports and lets other programs judge the result.
 * NameListFeeder resolves names to items and passes them to the writer, while problems and the
 * cancel question go to the observer. RecordingObserver keeps the reports in lists that a test
 * compares afterwards. The checks on a finished archive all start their tools through the local
 * run(), whose empty return value means success.
 */
#include "common/ZipWriterTest.h"

#include "core/zip/ZipNameResolver.h"
#include "core/zip/ZipWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <unistd.h>

namespace ZipWriterTest {

// Both lists grow together, so the same index in stored and storedPaths means the same item;
// failed and failReasons are paired likewise.
void RecordingObserver::storeNotification(const ZipSourceItem &item)
{
    stored.append(item.storedName);
    storedPaths.append(item.sourcePath);
}

void RecordingObserver::sourceFailed(const ZipSourceItem &item, const QString &reason)
{
    failed.append(item.storedName);
    failReasons.append(reason);
}

void RecordingObserver::sourceChanged(const ZipSourceItem &item)
{
    changed.append(item.storedName);
}

void RecordingObserver::entryReplaced(const ZipSourceItem &replaced)
{
    replacedPaths.append(replaced.sourcePath);
}

void RecordingObserver::sourceProblem(const QByteArray &nativePath, const QString &)
{
    problemPaths.append(nativePath);
}

// Only the latest report is kept; -1 in both fields means that none came.
void RecordingObserver::progress(qint64 done, qint64 total)
{
    lastDone = done;
    lastTotal = total;
}

void RecordingObserver::itemRefused(const ZipSourceItem &item, const QString &reason)
{
    // Name and reason share one string, "name|reason", so that a test compares both at once.
    refused.append(item.storedName + u'|' + reason);
}

int NameListFeeder::archive(const QByteArrayList &names, const QByteArray &baseFolder)
{
    int added = 0;
    // Lives for one call, so a second archive() call with the same name hands the file to the
    // writer again.
    QSet<QByteArray> matched;
    ZipNameResolver resolver(
        m_options,
        [&](ZipSourceItem &&item) {
            if (matched.contains(item.nativePath))
                return;
            // Noted before the move below, which may empty the item's nativePath.
            matched.insert(item.nativePath);
            // An item that the writer turns down is not counted, though its path remains in
            // matched.
            added += m_writer.addItem(std::move(item)) ? 1 : 0;
        },
        [this](const QByteArray &path, const QString &reason) {
            m_observer.sourceProblem(path, reason);
        },
        [this] { return m_observer.isCancelRequested(); });
    for (const QByteArray &name : names)
        resolver.resolve(name, baseFolder);
    return added;
}

int NameListFeeder::archive(const QStringList &names, const QString &baseFolder)
{
    QByteArrayList nativeNames;
    for (const QString &name : names)
        nativeNames.append(QFile::encodeName(name));
    return archive(nativeNames, QFile::encodeName(baseFolder));
}

bool RecordingObserver::isCancelRequested()
{
    // Without a function set, the answer is no; calling an empty std::function would throw.
    return cancelWhen && cancelWhen();
}

namespace {

// Returns an error text, empty on success. The output is filled on a non-zero exit as well, but
// left alone when the program does not finish.
QString run(const QString &program, const QStringList &arguments, QByteArray *output,
            int timeoutMs = 600000)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, so a tool that is not installed is
    // reported as "did not finish".
    if (!process.waitForFinished(timeoutMs))
        return program + QStringLiteral(" did not finish");
    *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") +
               QString::fromUtf8(*output + process.readAllStandardError());
    return {};
}

// The name comes last because it may itself contain tabs, which the three numbers before it
// cannot.
const char *PythonListing = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print("%d\t%d\t%d\t%s" % (i.file_size, i.compress_type, 1 if i.flag_bits & 0x800 else 0, i.filename))
)";

} // namespace

// The integrity tests come first, then the comparisons of names and sizes. The first disagreement
// ends the check, and listing is written only when everything agreed.
QString checkWithTools(const QString &zipPath, ToolListing *listing)
{
    QByteArray out;
    if (QString error = run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zipPath}, &out);
        !error.isEmpty())
        return error;
    if (QString error = run(QStringLiteral("7z"), {QStringLiteral("t"), zipPath}, &out);
        !error.isEmpty())
        return error;

    // Python's view is the reference that both unzip listings are compared with.
    ToolListing python;
    if (QString error =
            run(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromUtf8(PythonListing), zipPath}, &out);
        !error.isEmpty())
        return error;
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        python.sizes.append(fields.value(0).toLongLong());
        python.methods.append(fields.value(1).toInt());
        python.utf8Flag.append(fields.value(2).toInt());
        // Puts a name with tabs together again: "a<tab>b" was split into fields 3 and 4.
        python.names.append(fields.mid(3).join(QLatin1Char('\t')));
    }

    if (QString error = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zipPath}, &out);
        !error.isEmpty())
        return error;
    const QStringList unzipNames =
        QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Compared in order, so a different sequence of the same names is an error too.
    if (unzipNames != python.names)
        return QStringLiteral("unzip -Z1 lists %1, zipfile %2")
            .arg(unzipNames.join(QLatin1Char('|')), python.names.join(QLatin1Char('|')));

    if (QString error = run(QStringLiteral("unzip"), {QStringLiteral("-l"), zipPath}, &out);
        !error.isEmpty())
        return error;
    // Takes size and name from rows such as "600  2021-03-04 05:06   docs/a.txt". The heading does
    // not start with a digit, and the closing "604   2 files" lacks the later columns, so neither
    // matches.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+\\S+\\s+(.*)$"));
    QList<qint64> unzipSizes;
    const QStringList listLines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    for (const QString &text : listLines) {
        const QRegularExpressionMatch match = line.match(text);
        // The bound stops collecting once there is a size for each entry that zipfile listed.
        if (match.hasMatch() && !match.captured(2).isEmpty() &&
            unzipSizes.size() < python.names.size())
            unzipSizes.append(match.captured(1).toLongLong());
    }
    if (unzipSizes != python.sizes)
        return QStringLiteral("unzip -l and zipfile disagree on sizes");
    if (listing)
        *listing = python;
    return {};
}

QList<std::pair<QByteArray, QByteArray>> pythonEntries(const QString &zipPath, QString *error)
{
    // Hex keeps spaces and line breaks in names or data from upsetting the format of one line per
    // entry.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    for i in z.infolist():\n"
        "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "        print(raw.hex(), z.read(i).hex())\n");
    QByteArray out;
    *error = run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath}, &out);
    // When zipfile fails half-way, the entries printed before that are still returned along with
    // the error text.
    QList<std::pair<QByteArray, QByteArray>> entries;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // An entry without data still has two fields, the second empty; the empty piece after the
        // last line break has one and is skipped.
        if (fields.size() == 2)
            entries.append({QByteArray::fromHex(fields[0]), QByteArray::fromHex(fields[1])});
    }
    return entries;
}

QByteArray pythonExtract(const QString &zipPath, const QString &name)
{
    QByteArray out;
    const QString script = QStringLiteral(
        "import sys, "
        "zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))");
    const QString error =
        run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zipPath, name}, &out);
    // The error takes the place of the content, so a test's comparison fails and shows the reason.
    return error.isEmpty() ? out : QByteArray("<error> ") + error.toUtf8();
}

bool isRoot()
{
    // The effective user counts, as it does for file permission checks.
    return ::geteuid() == 0;
}

// Starts this same test binary with one function name as its argument, which makes Qt Test run
// that function alone. Returns -1 when the inner run could not be started, crashed or took too
// long.
int rerunUnprivileged(const char *testFunction)
{
    QProcess process;
    // The inner run's messages appear in the output of the outer one.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The supplementary groups are dropped too, since they could still grant access that the test
    // expects to be denied.
    process.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                   QString::fromLatin1(testFunction)});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace ZipWriterTest
