#pragma once

#include "core/engine/ProtocolList.h"

#include <QString>

#include <vector>

class RunObserver;

// Checks the files an archive run stored: each entry of the new archive is inflated and compared
// byte for byte with its source file while it is read, without writing a copy anywhere. The
// entries are read by worker threads; the results go into the protocol entries in their order,
// as the verify code of each, and the protocol's counters collect the verified files and the
// problems.
class Verification
{
public:
    // Size of the pieces in which an entry's data and its source are compared.
    static constexpr qint64 BufferSize = 0x8000;

    Verification(RunObserver &observer, ProtocolList &protocol);

    // entries: rows of the protocol. Nothing but their verify codes and the counters is changed;
    // nothing is written to disk.
    void verifyArchive(const QString &zipPath, const std::vector<ProtocolList::RowId> &entries);

private:
    RunObserver &m_observer;
    ProtocolList &m_protocol;
};
