#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file's content so that the file on disk is at every moment either the old one or the
// complete new one, also on a full disk: the new content goes to a temporary file beside the
// target, and only when every byte was written and synced is it renamed over the target. The
// folder is synced after the rename, so that the new name survives a power loss too.
class FileReplacer
{
public:
    enum class Outcome
    {
        Replaced,
        CreateFailed,
        WriteFailed
    };

    struct Result
    {
        Outcome outcome = Outcome::Replaced;
        QString reason; // the system's message when something failed

        bool ok() const { return outcome == Outcome::Replaced; }
    };

    [[nodiscard]] static Result replace(const QString &path, const QByteArray &bytes);
    // The same for contents made piece by piece, so that a large file (the protocol of a million
    // files) is never held whole: nextPiece fills piece (replacing what it held) and returns false
    // when there is nothing more.
    [[nodiscard]] static Result replace(const QString &path,
                                        const std::function<bool(QByteArray &piece)> &nextPiece);

    // Writes all bytes to the descriptor and syncs it; false (with errno set) when any byte did
    // not reach the disk. For writers that are handed an open temporary file (QSettings).
    [[nodiscard]] static bool writeAllAndSync(int fd, const QByteArray &bytes);
};
