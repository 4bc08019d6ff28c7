#pragma once

#include "core/engine/TProtocolEntry.h"

#include <QString>

#include <vector>

class RunObserver;
class TProtocolList;
class VerifyCallbacks;
class ZipReader;

// Checks the files an archive run stored: each entry is extracted from the new archive into a
// temporary folder and compared byte for byte with its source. The result goes into each
// protocol entry as its verify code; the protocol's counters collect the verified files and
// the problems.
class TVerification
{
public:
    static constexpr qint64 BufferSize = 0x8000;

    TVerification(RunObserver &observer, TProtocolList &protocol);

    // tempRoot: the folder that receives the temporary folder "Tmp-yymmddhhnnss" (the setting
    // "ZipTempDir"). The temporary folder is removed whatever happens; nothing else is touched.
    void VerifyArchive(const QString &zipPath, const std::vector<TProtocolEntry *> &entries,
                       const QString &tempRoot);

    // Compares a source file with its extracted copy through two fixed buffers, sizes first:
    // vcOk, vcMismatch, vcSourceReadError, or vcPending when the copy cannot be opened.
    static TVerifyCode CompareWithCopy(const QByteArray &nativeSourcePath,
                                       const QByteArray &nativeCopyPath, char *sourceBuffer,
                                       char *copyBuffer);

private:
    TVerifyCode verifyEntry(ZipReader &reader, VerifyCallbacks &callbacks,
                            const TProtocolEntry &entry, const QString &tempFolder,
                            char *sourceBuffer, char *copyBuffer);

    RunObserver &m_observer;
    TProtocolList &m_protocol;
};
