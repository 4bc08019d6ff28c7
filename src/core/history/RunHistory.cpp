/*
 * Keeps each run as one file in a folder: a single line of compact JSON as the header, then one
 * tab-separated line for each protocol entry. Adding a run writes such a file piece by piece and
 * then removes old files until the limits on number and bytes hold. Listing reads only the
 * headers, while loading a protocol reads the header and carries on from there with the entry
 * lines. The file name is the record's id, which begins with the time of writing, so sorting by
 * name gives the order in which records were written.
 */
#include "core/history/RunHistory.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolListing.h"
#include "core/util/FileReplacer.h"
#include "core/util/XdgFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <unistd.h>

namespace {

const QString RecordSuffix = QStringLiteral(".pwrun");
// A header with another tag is rejected, so changing this text makes all existing records
// unreadable.
const QString FormatTag = QStringLiteral("packwart-run-1");
// A header longer than this is no header of ours.
constexpr qint64 MaxHeaderBytes = 4 * 1024 * 1024;

QString dateText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Compact JSON holds no raw line break, and one inside a message is escaped. The header therefore
// takes exactly one line, which readHeader relies on.
QByteArray headerOf(const RunRecord &record)
{
    QJsonArray archives;
    for (const RunArchive &archive : record.archives)
        archives.append(QJsonObject{{QStringLiteral("path"), archive.path},
                                    {QStringLiteral("stored"), archive.stored},
                                    {QStringLiteral("problems"), archive.problems}});
    const QJsonObject header{
        {QStringLiteral("format"), FormatTag},
        {QStringLiteral("started"), dateText(record.started)},
        {QStringLiteral("ended"), dateText(record.ended)},
        {QStringLiteral("jobFile"), record.jobFile},
        {QStringLiteral("host"), record.host},
        {QStringLiteral("unattended"), record.unattended},
        {QStringLiteral("exitCode"), record.exitCode},
        {QStringLiteral("summary"), record.summary},
        {QStringLiteral("messages"), QJsonArray::fromStringList(record.messages)},
        {QStringLiteral("archives"), archives},
        {QStringLiteral("packedFiles"), record.packedFiles},
        {QStringLiteral("verifiedFiles"), record.verifiedFiles},
        {QStringLiteral("problems"), record.problems},
        {QStringLiteral("verifiedProblems"), record.verifiedProblems},
        {QStringLiteral("problemFlag"), record.problemFlag},
        {QStringLiteral("cancelled"), record.cancelled},
    };
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
}

// False when the line is no header of ours.
bool parseHeader(const QByteArray &line, RunRecord &record)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject header = document.object();
    if (header.value(QStringLiteral("format")).toString() != FormatTag)
        return false;
    record.started = QDateTime::fromString(header.value(QStringLiteral("started")).toString(),
                                           Qt::ISODateWithMs);
    record.ended =
        QDateTime::fromString(header.value(QStringLiteral("ended")).toString(), Qt::ISODateWithMs);
    record.jobFile = header.value(QStringLiteral("jobFile")).toString();
    // toInt would turn a missing exit code into 0, so a header without the number is rejected
    // here. The counters further down have no such check and fall back to 0.
    if (!record.started.isValid() || !record.ended.isValid() ||
        !header.value(QStringLiteral("exitCode")).isDouble())
        return false;
    record.started = record.started.toLocalTime();
    record.ended = record.ended.toLocalTime();
    record.host = header.value(QStringLiteral("host")).toString();
    record.unattended = header.value(QStringLiteral("unattended")).toBool();
    record.exitCode = header.value(QStringLiteral("exitCode")).toInt();
    record.summary = header.value(QStringLiteral("summary")).toString();
    for (const QJsonValue &message : header.value(QStringLiteral("messages")).toArray())
        record.messages.append(message.toString());
    for (const QJsonValue &value : header.value(QStringLiteral("archives")).toArray()) {
        const QJsonObject archive = value.toObject();
        record.archives.append({archive.value(QStringLiteral("path")).toString(),
                                archive.value(QStringLiteral("stored")).toInt(),
                                archive.value(QStringLiteral("problems")).toInt()});
    }
    record.packedFiles = header.value(QStringLiteral("packedFiles")).toInt();
    record.verifiedFiles = header.value(QStringLiteral("verifiedFiles")).toInt();
    record.problems = header.value(QStringLiteral("problems")).toInt();
    record.verifiedProblems = header.value(QStringLiteral("verifiedProblems")).toInt();
    record.problemFlag = header.value(QStringLiteral("problemFlag")).toBool();
    record.cancelled = header.value(QStringLiteral("cancelled")).toBool();
    return true;
}

// Undoes the backslash escapes of a field. Two backslashes followed by t give one backslash and a
// plain t, not a tab, because the character after a backslash is consumed together with it.
QString unescapedField(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        switch (text[++i].unicode()) {
        case 't':
            result.append(QLatin1Char('\t'));
            break;
        case 'n':
            result.append(QLatin1Char('\n'));
            break;
        case 'r':
            result.append(QLatin1Char('\r'));
            break;
        default:
            result.append(text[i]);
        }
    }
    return result;
}

// One protocol line: action, verify code, source, archive, stored name, reason.
QByteArray lineOf(const TProtocolEntry &entry)
{
    // Action and verify code are stored as bare numbers, so renumbering either enumeration would
    // change the meaning of records already written.
    return (QString::number(entry.Action) + QLatin1Char('\t') + QString::number(entry.Verified) +
            QLatin1Char('\t') + escapedProtocolField(entry.SourceFile) + QLatin1Char('\t') +
            escapedProtocolField(entry.ZipFile) + QLatin1Char('\t') +
            escapedProtocolField(entry.storedName) + QLatin1Char('\t') +
            escapedProtocolField(entry.Problem) + QLatin1Char('\n'))
        .toUtf8();
}

// Turns a line of lineOf back into an entry, or returns null when the line doesn't fit. The line
// is split before the fields are unescaped, so that a tab within a name doesn't count as a
// separator.
std::unique_ptr<TProtocolEntry> entryOf(const QString &line)
{
    const QList<QStringView> fields = QStringView(line).split(QLatin1Char('\t'));
    // Empty fields are kept by the split: an entry without a problem text still has six.
    if (fields.size() != 6)
        return {};
    bool actionOk = false;
    bool verifiedOk = false;
    const uint action = fields[0].toUInt(&actionOk);
    const uint verified = fields[1].toUInt(&verifiedOk);
    // The range is checked before the numbers are narrowed to quint8, where 256 would pass as 0. A
    // code added behind these two bounds needs the bound moved, or its lines are dropped on
    // loading.
    if (!actionOk || !verifiedOk || action > paUpdated || verified > vcArchiveNotWritten)
        return {};
    auto entry = std::make_unique<TProtocolEntry>();
    entry->Action = quint8(action);
    entry->Verified = quint8(verified);
    entry->SourceFile = unescapedField(fields[2]);
    entry->ZipFile = unescapedField(fields[3]);
    entry->storedName = unescapedField(fields[4]);
    entry->Problem = unescapedField(fields[5]);
    // The line holds only the texts, so the byte forms of both names are derived from them again.
    entry->NativeSourceFile = QFile::encodeName(entry->SourceFile);
    entry->StoredNameBytes = entry->storedName.toUtf8();
    return entry;
}

// The record's file names, oldest first: an id starts with the UTC time it was written.
QStringList recordFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*") + RecordSuffix}, QDir::Files, QDir::Name);
}

// Leaves the file open and positioned behind the header, where loadProtocol goes on reading.
bool readHeader(QFile &file, RunRecord &record)
{
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readLine(MaxHeaderBytes);
    // A header cut off by the length limit or by a truncated file lacks its line break and is
    // refused before it is parsed.
    return line.endsWith('\n') && parseHeader(line, record);
}

QString newId()
{
    // The time first, so that names sort by age, one millisecond apart at least within a
    // process; pid and chance keep two processes apart.
    static qint64 lastMs = 0;
    // If the clock stands still or goes back, the last value plus one is used: after 1000, a clock
    // showing 900 yields 1001.
    lastMs = std::max(lastMs + 1, QDateTime::currentMSecsSinceEpoch());
    // The form has to match isValidId, or loadProtocol refuses the record. The random part is
    // padded to six lowercase hex digits, so 0xA1B2 becomes 00a1b2.
    return QDateTime::fromMSecsSinceEpoch(lastMs, Qt::UTC)
               .toString(QStringLiteral("yyyyMMdd-HHmmsszzz")) +
           QStringLiteral("-%1-%2")
               .arg(::getpid())
               .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

RunHistory::RunHistory(QString folder, int maxRecords, qint64 maxBytes)
    : m_folder(std::move(folder)), m_maxRecords(maxRecords), m_maxBytes(maxBytes)
{}

QString RunHistory::defaultFolder()
{
    return xdgBaseFolder("XDG_STATE_HOME", QStringLiteral("/.local/state")) +
           QStringLiteral("/packwart");
}

// The id becomes part of a path. The pattern admits neither slash nor dot, so an id cannot lead
// out of the history folder.
bool RunHistory::isValidId(const QString &id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{8}-[0-9]{9}-[0-9]+-[0-9a-f]{6}$"));
    return pattern.match(id).hasMatch();
}

QString RunHistory::damagedRecordText(const QString &fileName)
{
    return QStringLiteral("Der Verlaufseintrag „%1“ ist beschädigt und wird übergangen.")
        .arg(fileName);
}

QString RunHistory::pathOf(const QString &id) const
{
    return m_folder + QLatin1Char('/') + id + RecordSuffix;
}

// Sets record.id before writing, so the id is filled in even when the write fails. Old records are
// pruned only after a successful write; a failed one costs none of them.
bool RunHistory::add(RunRecord &record, const ProtocolList &protocol, QString *error)
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden.").arg(m_folder);
        return false;
    }
    // The history tells what the user backed up: only the user may read it.
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    record.id = newId();
    // Written in pieces: the lines of a run of a million files never lie in memory at once.
    constexpr qsizetype PieceBytes = 1024 * 1024;
    // Kept across the calls of the lambda: -1 until the header is out, then the next protocol row
    // to write.
    qsizetype row = -1;
    const FileReplacer::Result written =
        FileReplacer::replace(pathOf(record.id), [&](QByteArray &piece) {
            piece.resize(0); // keeps its buffer for the next piece
            if (row < 0) {
                piece = headerOf(record);
                row = 0;
            }
            // The size is tested before each line, so a piece may exceed the limit by its last
            // line. The header shares the first piece, so even an empty protocol yields a record.
            for (; row < protocol.count() && piece.size() < PieceBytes; ++row)
                piece += lineOf(*protocol.at(row));
            // The piece stays empty only once all rows are written, which ends the writing.
            return !piece.isEmpty();
        });
    if (!written.ok()) {
        if (error)
            *error = written.reason;
        return false;
    }
    prune(record.id);
    return true;
}

// Removes the oldest records until both limits hold. With a maximum of 3 and five files, the first
// two go, provided the bytes then fit as well.
void RunHistory::prune(const QString &keepId) const
{
    const QStringList files = recordFiles(m_folder);
    QList<qint64> sizes;
    qint64 total = 0;
    for (const QString &name : files) {
        sizes.append(QFileInfo(m_folder + QLatin1Char('/') + name).size());
        total += sizes.last();
    }
    qsizetype count = files.size();
    for (qsizetype i = 0; i < files.size() && (count > m_maxRecords || total > m_maxBytes); ++i) {
        // The record just written stays even if it breaks a limit alone, but it still counts: at
        // 150 bytes against a limit of 100, all others are removed.
        if (files[i] == keepId + RecordSuffix)
            continue;
        // Another process may have removed it already; it is gone either way.
        QFile::remove(m_folder + QLatin1Char('/') + files[i]);
        --count;
        total -= sizes[i];
    }
}

QList<RunRecord> RunHistory::list(QStringList *damaged) const
{
    QList<RunRecord> records;
    for (const QString &name : recordFiles(m_folder)) {
        RunRecord record;
        QFile file(m_folder + QLatin1Char('/') + name);
        if (!readHeader(file, record)) {
            // Removed by another process's cap between listing and reading: not damaged.
            if (damaged && file.exists())
                damaged->append(damagedRecordText(name));
            continue;
        }
        // The id isn't part of the header; it comes from the file name alone.
        record.id = name.chopped(RecordSuffix.size());
        records.append(std::move(record));
    }
    // File names follow the time of writing, not the start. A run from 10:00 to 12:00 is written
    // after one from 11:00 to 11:05, yet the latter started later and comes first here. newest
    // relies on this order.
    std::stable_sort(records.begin(), records.end(), [](const RunRecord &a, const RunRecord &b) {
        return a.started != b.started ? a.started > b.started : a.id > b.id;
    });
    return records;
}

QList<RunRecord> RunHistory::listForJob(const QString &jobFile, QStringList *damaged) const
{
    // A relative job file is resolved against the current folder, whereas the stored path is only
    // cleaned. A record is therefore found only if its path was stored as absolute.
    const QString wanted = QDir::cleanPath(QDir(jobFile).absolutePath());
    QList<RunRecord> records = list(damaged);
    records.removeIf(
        [&wanted](const RunRecord &record) { return QDir::cleanPath(record.jobFile) != wanted; });
    return records;
}

bool RunHistory::newest(RunRecord &record) const
{
    const QList<RunRecord> records = list();
    if (records.isEmpty())
        return false;
    record = records.first();
    return true;
}

// The protocol is emptied first, so it is empty whenever false is returned; record is then left
// untouched.
bool RunHistory::loadProtocol(const QString &id, ProtocolList &protocol, RunRecord *record) const
{
    protocol.clear();
    protocol.resetCounters();
    if (!isValidId(id))
        return false;
    QFile file(pathOf(id));
    RunRecord header;
    if (!readHeader(file, header))
        return false;
    header.id = id;
    std::vector<std::unique_ptr<TProtocolEntry>> entries;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        // A malformed line is left out and the rest still loads.
        if (auto entry = entryOf(line))
            entries.push_back(std::move(entry));
    }
    protocol.insertAll(std::move(entries));
    // The counters come from the header, not from counting the loaded lines. This must happen
    // before the header is moved away below.
    header.giveCounters(protocol);
    if (record)
        *record = std::move(header);
    return true;
}
