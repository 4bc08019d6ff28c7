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
    QHash<QString, qsizetype> archiveAt;
    for (qsizetype row = 0; row < protocol.count(); ++row) {
        const TProtocolEntry *entry = protocol.at(row);
        auto found = archiveAt.constFind(entry->ZipFile);
        if (found == archiveAt.cend()) {
            found = archiveAt.insert(entry->ZipFile, archives.size());
            archives.append({entry->ZipFile, 0, 0});
        }
        RunArchive &archive = archives[*found];
        if (entry->Action != paNone && entry->Verified != vcArchiveNotWritten)
            ++archive.stored;
        if (isProblemLine(entry->Action, entry->Verified, !entry->Problem.isEmpty()))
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
