#pragma once

#include "core/history/RunRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

class ProtocolList;

// The history of runs under $XDG_STATE_HOME/packwart/ (~/.local/state/packwart/): one file per
// run, written under a name of its own by a temporary file that is synced and renamed, so that
// two processes that finish at once never lose each other's records and a crash never leaves
// half a record. The oldest records give way beyond the caps.
class RunHistory
{
public:
    static constexpr int DefaultMaxRecords = 200;
    // A run of a million files has a protocol of some hundred megabytes; the history must not
    // fill the disk with two hundred of those.
    static constexpr qint64 DefaultMaxBytes = qint64(512) * 1024 * 1024;

    explicit RunHistory(QString folder = defaultFolder(), int maxRecords = DefaultMaxRecords,
                        qint64 maxBytes = DefaultMaxBytes);

    // $XDG_STATE_HOME/packwart, or ~/.local/state/packwart when the variable is unset or not an
    // absolute path (the desktop's rule for its base folders).
    static QString defaultFolder();
    QString folder() const { return m_folder; }

    // Writes the record with every line of the protocol and gives it its id; then removes the
    // oldest records beyond the caps, never the one just written. False with the reason when
    // the record could not be written.
    [[nodiscard]] bool add(RunRecord &record, const ProtocolList &protocol, QString *error);

    // Every readable record, newest start first, without protocol lines. A damaged record is
    // left out and named in damaged with a German message.
    QList<RunRecord> list(QStringList *damaged = nullptr) const;
    // Only the records of one job file (compared as absolute, clean paths).
    QList<RunRecord> listForJob(const QString &jobFile, QStringList *damaged = nullptr) const;
    // The newest record, when there is one that can be read.
    bool newest(RunRecord &record) const;

    // Fills the protocol (emptied first) with the record's lines and counters. Damaged lines
    // are left out; false when the record itself cannot be read.
    [[nodiscard]] bool loadProtocol(const QString &id, ProtocolList &protocol,
                                    RunRecord *record = nullptr) const;

    // An id as this history gives them: nothing else can name a file of it.
    static bool isValidId(const QString &id);
    // "Der Verlaufseintrag „NAME“ ist beschädigt und wird übergangen."
    static QString damagedRecordText(const QString &fileName);

private:
    QString pathOf(const QString &id) const;
    void prune(const QString &keepId) const;

    QString m_folder;
    int m_maxRecords;
    qint64 m_maxBytes;
};
