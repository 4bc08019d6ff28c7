#pragma once

#include "core/zip/UnzipCallbacks.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Archives for the reader's tests are made at test time by the peer tools (zip, 7z, Python's
// zipfile); nothing binary is kept in the repository.
namespace ZipFixture {

// Runs a program in a folder with optional standard input; true on exit code 0.
bool Run(const QString &program, const QStringList &arguments, const QString &folder,
         const QByteArray &input = {});
// Runs Python code with arguments (sys.argv[1:]).
bool Python(const QString &code, const QStringList &arguments, const QString &folder);
// Writes an archive of count small deflated files "d000/f000000.txt" ... with Python's zipfile,
// a hundred to a folder, and the folders' own entries.
bool MakeManyEntries(const QString &archive, int count);
// Writes tests/data/contents/make_hostile.py's case into output.
bool MakeHostile(const QString &caseName, const QString &output, const QString &outside);
// Every file, folder and link below folder as relative paths, sorted; folders end with "/",
// links with "@".
QStringList TreeBelow(const QString &folder);

} // namespace ZipFixture

// Answers the extraction's questions from scripts and records what was asked.
class ScriptedCallbacks : public UnzipCallbacks
{
public:
    QList<ReplaceAnswer> replaceAnswers;                   // taken in order; Skip when used up
    QList<QPair<PasswordAnswer, QString>> passwordAnswers; // taken in order; Skip when used up
    int cancelAfterFiles = -1;                             // ServCallBk asks to stop after n files

    QStringList replaceAsked;
    QStringList passwordPrompts;
    QStringList passwordEntries;
    QList<int> passwordBufferSizes;
    QStringList served;

    ReplaceAnswer replace(const QString &targetPath) override;
    PasswordAnswer password(QString &password, int bufferSize, const QString &prompt,
                            const QString &entryName) override;
    bool ServCallBk(const QString &storedName, quint64 size) override;
};
