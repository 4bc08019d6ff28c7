/*
 * Prints the stored runs as tab-separated lines on out after naming the damaged records on err,
 * and returns 0 even when records were damaged or no run was found.
 */
#include "core/app/HistoryCommand.h"

#include "core/engine/ProtocolListing.h"
#include "core/history/RunHistory.h"

#include <QTextStream>

int runHistoryCommand(const QString &jobFile, QTextStream &out, QTextStream &err)
{
    const RunHistory history;
    QStringList damaged;
    const QList<RunRecord> records =
        jobFile.isEmpty() ? history.list(&damaged) : history.listForJob(jobFile, &damaged);
    for (const QString &message : damaged)
        err << message << '\n';
    // Flushed before the first run is written, so the messages come first when both streams share
    // a terminal.
    err.flush();
    for (const RunRecord &record : records) {
        out << record.started.toString(Qt::ISODate) << '\t' << record.ended.toString(Qt::ISODate)
            << '\t' << record.exitCode << '\t' << escapedProtocolField(record.jobFile) << '\t'
            << escapedProtocolField(record.host) << '\t' << escapedProtocolField(record.summary)
            << '\t' << record.id << '\n';
    }
    out.flush();
    return 0;
}
