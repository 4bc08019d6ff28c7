#pragma once

#include <QString>

struct ExtractedEntry;
struct ListedEntry;

// Answers of the overwrite prompt, with the numbers the extraction dialogs have always used.
enum class ReplaceAnswer : int
{
    Skip = 100,
    Replace = 102,
    ReplaceAll = 103,
    SkipAll = 104,
};

// Answers of the password prompt.
enum class PasswordAnswer : int
{
    Given = 0,
    Skip = -1,    // skip this entry
    SkipAll = -2, // skip this and every further encrypted entry of the call
};

// What an extraction asks back while it runs. Core shows no dialogs: the GUI implements this with
// its prompts and status window, tests with scripted fakes. Every call happens on the thread that
// runs the extraction, inside the extraction call.
class UnzipCallbacks
{
public:
    // The first request for an entry's password uses a prompt beginning with "Enter"; every
    // further request for the same entry follows a wrong password.
    static inline const QString FirstPasswordPrompt = QStringLiteral("Enter password for ");
    static inline const QString WrongPasswordPrompt =
        QStringLiteral("Password incorrect--reenter: ");

    virtual ~UnzipCallbacks() = default;

    // The target file exists and the call neither overwrites nor skips older entries by itself.
    virtual ReplaceAnswer replace(const QString &targetPath) = 0;
    // The same question with what is known of the existing file (size, modification time in
    // seconds since 1970), for prompts that show both files; by default the plain form.
    virtual ReplaceAnswer replaceFile(const QString &targetPath, quint64 existingSize,
                                      qint64 existingModified)
    {
        Q_UNUSED(existingSize)
        Q_UNUSED(existingModified)
        return replace(targetPath);
    }
    // Before each file entry is looked at. Returning false cancels the rest of the call.
    virtual bool entryStarting(const ListedEntry &entry)
    {
        Q_UNUSED(entry)
        return true;
    }
    // After a file entry that was skipped or failed, with why.
    virtual void entryNotExtracted(const ExtractedEntry &entry) { Q_UNUSED(entry) }
    // Asked between blocks of an entry's data, so that a cancel needs no wait for the end of a
    // large file; the file being written is then removed.
    virtual bool cancelRequested() { return false; }
    // At most bufferSize - 1 characters of the password are used.
    virtual PasswordAnswer password(QString &password, int bufferSize, const QString &prompt,
                                    const QString &entryName) = 0;
    // After each extracted file (stored name, uncompressed size). Returning false cancels the
    // rest of the call.
    virtual bool ServCallBk(const QString &storedName, quint64 size) = 0;
};
