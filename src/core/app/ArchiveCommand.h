#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// A restore without a display: "--list ARCHIVE" and "--extract ARCHIVE --to FOLDER [PATTERN ...]"
// with "--overwrite", "--skip-older", "--no-paths" and "--password-file FILE". A password is
// never taken from the command line, where other users can read it.
struct ArchiveCommand
{
    enum class Kind
    {
        None,
        List,
        Extract
    };

    Kind kind = Kind::None;
    QString archive;
    QString target;
    QStringList patterns;
    bool overwrite = false;
    bool skipOlder = false;
    bool usePaths = true;
    QString passwordFile;
    QString error; // why the command line cannot be run; empty when it can

    // args: the arguments without the program itself.
    static ArchiveCommand parse(const QStringList &args);
    // The switches parse() knows, so that start-up does not call them unknown.
    static bool isOwnSwitch(const QString &arg);

    // Runs the command: listing or results on out, problems on err. Needs a QCoreApplication.
    int run(QTextStream &out, QTextStream &err) const;
};
