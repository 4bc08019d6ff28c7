/*
 * Restores selected entries of a zip archive and words the result in German. A run opens the
 * archive, picks directory indexes and lets ZipReader extract them, while the bridge below turns
 * the reader's callbacks into questions and notices for ExtractionDecisions. The bridge counts
 * skipped and failed entries into the outcome during extraction; the restored count and the flush
 * result are taken from the reader's result afterwards. The text functions work on the finished
 * outcome and touch no archive.
 */
#include "core/contents/ArchiveExtractor.h"

#include "core/util/SystemErrorText.h"
#include "core/zip/ListedEntry.h"
#include "core/zip/ZipReader.h"

#include <QDir>
#include <QStringBuilder>

#include <algorithm>

namespace {

// Gives a clause that follows the quoted name and a colon. None leaves the switch for the last
// return, so an entry without a failure reads as an existing file that was kept.
QString failureText(const ExtractedEntry &entry, const ListedEntry &listed)
{
    switch (entry.failure) {
    case ExtractFailure::None:
        break;
    case ExtractFailure::UnusableName:
        return QStringLiteral("der Name ergibt keine Datei im Zielordner");
    case ExtractFailure::LinkEntry:
        return QStringLiteral("symbolische Verknüpfungen werden nicht wiederhergestellt");
    case ExtractFailure::FolderBlocked:
        return QStringLiteral("im Zielordner steht an dieser Stelle eine Verknüpfung, eine Datei "
                              "oder ein Ordner");
    case ExtractFailure::Damaged:
        return QStringLiteral("die Daten im Zip-Archiv sind beschädigt (CRC-Fehler)");
    case ExtractFailure::WrongPassword:
        return QStringLiteral("falsches Kennwort");
    case ExtractFailure::PasswordRefused:
        return QStringLiteral("kein Kennwort angegeben");
    case ExtractFailure::UnsupportedMethod:
        return QStringLiteral("die Kompressionsmethode \"%1\" wird nicht unterstützt")
            .arg(listed.method);
    case ExtractFailure::UnsupportedEncryption:
        return QStringLiteral("das Verschlüsselungsverfahren wird nicht unterstützt");
    case ExtractFailure::NotWritable:
        return QStringLiteral("die Datei kann nicht geschrieben werden: ") %
               systemErrorText(entry.systemError);
    }
    return QStringLiteral("die vorhandene Datei wurde behalten");
}

QDateTime fromSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds);
}

// Turns libzip-level questions into the decisions of a restore: the password "Alle" remembers,
// the replace question with both files, progress with the total known up front.
class DecisionBridge : public UnzipCallbacks
{
public:
    DecisionBridge(ExtractionDecisions &decisions, ExtractionOutcome &outcome)
        : m_decisions(decisions), m_outcome(outcome)
    {}

    ReplaceAnswer replace(const QString &targetPath) override
    {
        // Neither size nor time of the existing file is known here, so the question carries size 0
        // and, as zero seconds is a valid time, the start of 1970.
        return replaceFile(targetPath, 0, 0);
    }

    ReplaceAnswer replaceFile(const QString &targetPath, quint64 existingSize,
                              qint64 existingModified) override
    {
        ReplaceQuestion question;
        question.targetPath = targetPath;
        question.existingSize = existingSize;
        question.existingModified = fromSeconds(existingModified);
        // Before the first entryStarting there is no current entry; the question then keeps size 0
        // and an invalid new time.
        if (m_current) {
            question.newSize = m_current->size;
            question.newModified = fromSeconds(modificationTime(*m_current));
        }
        return m_decisions.replace(question);
    }

    PasswordAnswer password(QString &password, int bufferSize, const QString &prompt,
                            const QString &entryName) override
    {
        // A prompt beginning with "Enter" counts as the first request for an entry, any other
        // wording as a repeat after a wrong password. The remembered password is offered on a
        // first request only, as a repeat would get the same wrong one again.
        const bool first = prompt.startsWith(QLatin1String("Enter"));
        if (first && !m_rememberedPassword.isEmpty()) {
            password = m_rememberedPassword;
            return PasswordAnswer::Given;
        }
        // A remembered password that proved wrong is asked for again.
        m_rememberedPassword.clear();
        // One character of the buffer stays free: a size of 81 allows 80. The reply is cut as
        // well, since an implementation may ignore the limit, and cut before it is remembered so
        // that later entries get the same text.
        PasswordReply reply = m_decisions.password(entryName, !first, bufferSize - 1);
        reply.password.truncate(bufferSize - 1);
        if (reply.answer == PasswordAnswer::Given && reply.forAll)
            m_rememberedPassword = reply.password;
        password = reply.password;
        return reply.answer;
    }

    bool entryStarting(const ListedEntry &entry) override
    {
        // Not owned: the replace question and entryNotExtracted read it later, so the entry must
        // stay alive until the next one starts.
        m_current = &entry;
        if (m_decisions.cancelRequested())
            return false;
        m_decisions.entryStarted(++m_started, ArchiveExtractor::statusText(entry.name));
        return true;
    }

    // Counted and handed on as it happens: a restore that keeps a million files back holds no
    // line for each.
    void entryNotExtracted(const ExtractedEntry &entry) override
    {
        // Name and method are taken from m_current, so a report about an entry other than the one
        // last started would be worded with the wrong name.
        Q_ASSERT(m_current && m_current->index == entry.index);
        // A refused password is the user's choice, so it is counted under skipped and not under
        // failed.
        const bool byChoice = entry.outcome == EntryOutcome::Skipped ||
                              entry.failure == ExtractFailure::PasswordRefused;
        NotRestoredEntry notRestored{m_current->name, failureText(entry, *m_current), byChoice};
        // Must come before the move below, which may leave name and reason empty.
        m_decisions.entryNotRestored(notRestored);
        m_outcome.count(std::move(notRestored));
    }

    bool cancelRequested() override { return m_decisions.cancelRequested(); }

    bool ServCallBk(const QString &, quint64) override { return true; }

private:
    ExtractionDecisions &m_decisions;
    ExtractionOutcome &m_outcome;
    const ListedEntry *m_current = nullptr;
    QString m_rememberedPassword;
    int m_started = 0;
};

QList<qsizetype> selectedIndexes(const ZipReader &reader, const ExtractionRequest &request,
                                 QStringList &unmatched)
{
    switch (request.selection) {
    case ExtractionRequest::Selection::All:
        return reader.select({});
    case ExtractionRequest::Selection::Patterns:
        return reader.select(request.patterns, &unmatched);
    case ExtractionRequest::Selection::Marked:
        break;
    }
    QList<qsizetype> indexes;
    for (const QString &name : request.markedNames) {
        // A marked name that the archive does not hold is dropped; the others keep the order of
        // markedNames.
        if (const qsizetype index = reader.indexOf(name); index >= 0)
            indexes.append(index);
    }
    return indexes;
}

} // namespace

QString ArchiveExtractor::statusText(const QString &storedName)
{
    return QStringLiteral("Extrahiere ") % storedName;
}

QString ArchiveExtractor::passwordPromptText(const QString &entryName, bool wrongBefore)
{
    if (wrongBefore)
        return QStringLiteral("Falsche Eingabe!\rGeben Sie das Kennwort für \r\"") % entryName %
               QStringLiteral("\" erneut ein.");
    return QStringLiteral("Geben Sie das Kennwort für \r\"") % entryName %
           QStringLiteral("\" ein.");
}

QStringList ArchiveExtractor::splitPatterns(const QString &text)
{
    // Characters up to code 32 separate, so tabs and line breaks do too, and a run of them yields
    // no empty pattern: "*.txt  a.doc" gives "*.txt" and "a.doc". A non-breaking space (160) stays
    // part of a pattern.
    QStringList patterns;
    QString current;
    for (const QChar c : text) {
        if (c.unicode() > 32) {
            current.append(c);
        } else if (!current.isEmpty()) {
            patterns.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        patterns.append(current);
    return patterns;
}

ExtractionOutcome ArchiveExtractor::run(const ExtractionRequest &request,
                                        ExtractionDecisions &decisions)
{
    ExtractionOutcome outcome;
    ZipReader reader;
    if (!reader.open(request.archivePath)) {
        outcome.status = ExtractionOutcome::Status::ArchiveUnreadable;
        outcome.archiveProblem = reader.openProblem();
        return outcome;
    }
    const QList<qsizetype> indexes = selectedIndexes(reader, request, outcome.unmatchedPatterns);
    // Folders go to the reader but are not counted: three files and one folder give a total of 3.
    outcome.total = int(std::count_if(indexes.cbegin(), indexes.cend(),
                                      [&reader](qsizetype i) { return !reader.isFolder(i); }));
    // An empty pattern list means every entry, so an empty archive is then not reported as
    // NothingMatched, while a marked selection without a hit is.
    const bool patternsGiven =
        request.selection != ExtractionRequest::Selection::All &&
        (request.selection == ExtractionRequest::Selection::Marked || !request.patterns.isEmpty());
    if (patternsGiven && indexes.isEmpty()) {
        outcome.status = ExtractionOutcome::Status::NothingMatched;
        return outcome;
    }
    decisions.started(outcome.total);

    ExtractOptions options;
    options.targetFolder = request.targetFolder;
    options.overwrite = request.overwrite;
    options.skipOlder = request.skipOlder && !request.overwrite;
    options.usePaths = request.usePaths;
    options.durable = true;
    options.countOnly = true; // what was not restored the bridge hands on
    DecisionBridge bridge(decisions, outcome);
    if (!QDir().mkpath(request.targetFolder)) {
        outcome.status = ExtractionOutcome::Status::TargetUnusable;
        return outcome;
    }
    const ExtractResult result = reader.extractIndexes(indexes, options, bridge);
    // Files were expected, but the reader looked at none and nobody cancelled, so the archive is
    // taken as unreadable. The check of total keeps a selection of folders alone from ending here.
    // archiveProblem stays empty, which selects the general message.
    if (result.looked() == 0 && !result.cancelled && outcome.total > 0) {
        outcome.status = ExtractionOutcome::Status::ArchiveUnreadable;
        return outcome;
    }
    if (result.cancelled)
        outcome.status = ExtractionOutcome::Status::Cancelled;
    outcome.notOnDisk = result.notOnDisk;
    outcome.restored = result.count(EntryOutcome::Extracted);
    return outcome;
}

void ExtractionOutcome::count(NotRestoredEntry entry)
{
    int &counted = entry.byChoice ? skipped : failed;
    // The old value is compared, so counts 0 to 4 keep the entry and the sixth only raises the
    // counter. Each kind has its own limit, so notRestored holds at most 10 entries.
    if (counted++ < ShownNames)
        notRestored.append(std::move(entry));
}

namespace {

// "N Dateien ...:" and the kept names of one kind with their reasons, "..." for the rest.
QString namedList(const QString &heading, const QList<NotRestoredEntry> &kept, bool byChoice,
                  int count)
{
    // The kept list mixes both kinds in the order they occurred; byChoice picks those that belong
    // under this heading.
    QString text = heading;
    for (const NotRestoredEntry &entry : kept) {
        if (entry.byChoice == byChoice)
            text += QStringLiteral("\r\n\"") % entry.name % QStringLiteral("\": ") % entry.reason;
    }
    // count is the full number of that kind, not the number kept: 5 entries are all listed, 6 show
    // five and "...".
    if (count > ExtractionOutcome::ShownNames)
        text += QStringLiteral("\r\n...");
    return text;
}

} // namespace

QString ArchiveExtractor::notOnDiskText()
{
    return QStringLiteral("Die extrahierten Dateien konnten nicht vollständig auf den "
                          "Datenträger geschrieben werden.");
}

QString ExtractionOutcome::failureMessage() const
{
    // Without failed entries there is still a message when the flush failed.
    if (failed == 0)
        return notOnDisk ? ArchiveExtractor::notOnDiskText() : QString();
    QString text = namedList(
        failed == 1 ? QStringLiteral("1 Datei konnte nicht extrahiert werden:")
                    : QStringLiteral("%1 Dateien konnten nicht extrahiert werden:").arg(failed),
        notRestored, false, failed);
    if (notOnDisk)
        text += QStringLiteral("\r\n") % ArchiveExtractor::notOnDiskText();
    return text;
}

QString ExtractionOutcome::summaryText() const
{
    // Each arg fills the lowest marker left, so the order of the calls matters. After a cancel the
    // three counts can add up to less than the total.
    return QStringLiteral("%1 von %2 Dateien extrahiert, %3 übersprungen, %4 nicht extrahiert")
        .arg(restored)
        .arg(total)
        .arg(skipped)
        .arg(failed);
}

bool ExtractionOutcome::hasProblem() const
{
    // Skipped entries are no problem, but a cancelled restore is, and so is a single pattern
    // without a match even when others found files.
    return status != Status::Done || failed > 0 || notOnDisk || !unmatchedPatterns.isEmpty();
}

QString ExtractionOutcome::reportText(const QString &archivePath, const QString &targetFolder) const
{
    switch (status) {
    case Status::ArchiveUnreadable:
        return ArchiveExtractor::unreadableArchiveText(archivePath, archiveProblem);
    case Status::TargetUnusable:
        return ArchiveExtractor::targetUnusableText(targetFolder);
    case Status::NothingMatched:
    case Status::Done:
    case Status::Cancelled:
        break;
    }
    QStringList parts;
    // failureMessage already appends the flush text, so it is added separately only when no entry
    // failed.
    if (failed > 0)
        parts.append(failureMessage());
    else if (notOnDisk)
        parts.append(ArchiveExtractor::notOnDiskText());
    if (skipped > 0) {
        parts.append(namedList(skipped == 1
                                   ? QStringLiteral("1 Datei wurde übersprungen:")
                                   : QStringLiteral("%1 Dateien wurden übersprungen:").arg(skipped),
                               notRestored, true, skipped));
    }
    for (const QString &pattern : unmatchedPatterns)
        parts.append(ArchiveExtractor::unmatchedPatternText(pattern));
    if (status == Status::Cancelled)
        parts.append(QStringLiteral("Abgebrochen."));
    // With NothingMatched the summary would be all zeros.
    if (status != Status::NothingMatched)
        parts.append(summaryText());
    return parts.join(QStringLiteral("\r\n"));
}

QString ArchiveExtractor::unreadableArchiveText(const QString &archivePath, const QString &problem)
{
    // The problem completes the sentence, as "existiert nicht" does. Both texts go into one arg
    // call, so a "%2" inside the path is not replaced by the problem.
    if (!problem.isEmpty())
        return QStringLiteral("Das Zip-Archiv \"%1\" %2.").arg(archivePath, problem);
    return QStringLiteral("Das Zip-Archiv \"%1\" kann nicht gelesen werden. Es ist kein "
                          "Zip-Archiv oder es ist beschädigt.")
        .arg(archivePath);
}

QString ArchiveExtractor::targetUnusableText(const QString &targetFolder)
{
    return QStringLiteral("Der Zielordner \"%1\" kann nicht erstellt werden.").arg(targetFolder);
}

QString ArchiveExtractor::unmatchedPatternText(const QString &pattern)
{
    return QStringLiteral("Keine Datei im Zip-Archiv passt zu \"%1\".").arg(pattern);
}
