/*
 * Condenses a run's protocol into the figures a history record keeps. takeProtocol copies the
 * counters and tallies the rows per archive, with isProblemLine judging each row. giveCounters
 * later puts the same counters back into a protocol, without touching its rows.
 */
#include "core/history/RunRecord.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"

#include <QFileInfo>
#include <QHash>

bool isProblemLine(quint8 action, quint8 verified, bool hasReason)
{
    return action == paNone || hasReason || (verified != vcOk && verified != vcNotVerified);
}

QString RunRecord::jobName() const
{
    return jobFile.isEmpty() ? QStringLiteral("<unbenannt>") : QFileInfo(jobFile).fileName();
}

void RunRecord::takeProtocol(const ProtocolList &protocol)
{
    summary = protocolSummary(protocol);
    packedFiles = protocol.PackedFiles;
    verifiedFiles = protocol.VerifiedFiles;
    problems = protocol.Problems;
    verifiedProblems = protocol.VerifiedProblems;
    problemFlag = protocol.ProblemFlag;
    cancelled = protocol.Cancelled;

    archives.clear();
    // Maps a path to its index in archives, not to a pointer, because append may move the
    // elements.
    QHash<QString, qsizetype> archiveAt;
    for (qsizetype row = 0; row < protocol.count(); ++row) {
        // By the row's parts: making every row's entry would cost a run of a million files
        // a million texts.
        const QString zipFile = protocol.zipFileAt(row);
        const quint8 action = protocol.actionAt(row);
        const quint8 verified = protocol.verifiedAt(row);
        auto found = archiveAt.constFind(zipFile);
        if (found == archiveAt.cend()) {
            // The size before the append is the new element's index, so this must come first: the
            // first archive gets 0, the second 1.
            found = archiveAt.insert(zipFile, archives.size());
            archives.append({zipFile, 0, 0});
        }
        RunArchive &archive = archives[*found];
        // A row with vcArchiveNotWritten is not counted as stored, whatever its action, yet the
        // check below counts it as a problem.
        if (action != paNone && verified != vcArchiveNotWritten)
            ++archive.stored;
        if (isProblemLine(action, verified, protocol.hasProblemAt(row)))
            ++archive.problems;
    }
}

void RunRecord::giveCounters(ProtocolList &protocol) const
{
    protocol.PackedFiles = packedFiles;
    protocol.VerifiedFiles = verifiedFiles;
    protocol.Problems = problems;
    protocol.VerifiedProblems = verifiedProblems;
    protocol.ProblemFlag = problemFlag;
    protocol.Cancelled = cancelled;
}
