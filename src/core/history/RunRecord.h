#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ProtocolList;

// One archive of a run as the history keeps it.
struct RunArchive
{
    QString path;
    int stored = 0;   // files stored in it
    int problems = 0; // protocol lines of it that are problems
};

// What the history keeps of one run beside its protocol: when, which job, where, how it ended.
struct RunRecord
{
    QString id; // the record's file name without extension; given when it is written
    QDateTime started;
    QDateTime ended;
    QString jobFile; // absolute path
    QString host;
    bool unattended = false;
    int exitCode = 0;
    QString summary;      // the protocol's summary line
    QStringList messages; // what went wrong beside single files (archives, register, job file)
    QList<RunArchive> archives;
    // The protocol's counters, so that the protocol shows as the run left it.
    int packedFiles = 0;
    int verifiedFiles = 0;
    int problems = 0;
    int verifiedProblems = 0;
    bool problemFlag = false;
    bool cancelled = false;

    bool hadProblems() const { return exitCode != 0; }
    // The job file's name without folder.
    QString jobName() const;

    // Takes summary, counters and the archives with their counts from the protocol of a run.
    void takeProtocol(const ProtocolList &protocol);
    // Gives the protocol the record's counters (the entries are loaded separately).
    void giveCounters(ProtocolList &protocol) const;
};

// Whether a protocol line tells of a problem: a file not stored, stored with a reason, or a
// verification that did not end with "OK" or was not asked for.
bool isProblemLine(quint8 action, quint8 verified, bool hasReason);
