#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Action codes of a protocol entry.
enum ProtocolAction : quint8
{
    paNone = 0,    // "<unbekannt>": the file matched a source but could not be stored
    paAdded = 1,   // "hinzugefügt"
    paUpdated = 2, // "aktualisiert"
    // "Aufbewahrung": an old dated folder of the archive job deleted or kept after the run
    paRetention = 3,
};

// Verify codes of a protocol entry. The protocol sorts them by VerifySortRank (ProtocolTexts.h):
// problems first.
enum VerifyCode : quint8
{
    vcMismatch = 0,        // "FEHLER!": the extracted copy differs from the source file
    vcSourceReadError = 1, // "Original: Lesefehler!"
    vcExtractError = 2,    // "Zip-Datei: Lesesfehler!"
    vcNotFound = 3,        // "nicht gefunden!"
    vcArchiveError = 4,    // "Zip-Archiv: Lesefehler!"
    vcOk = 5,              // "OK"
    vcNotVerified = 6,     // "nein": the archive job does not verify
    vcPending = 7,         // "<unbekannt>": verification was due but gave no result
    // The archive could not be written at all: the one line that names it in the protocol.
    vcArchiveNotWritten = 8, // "Zip-Archiv: Schreibfehler!"
};

// One file of the last run: where it came from, which archive it went into, what happened.
struct TProtocolEntry
{
    QString SourceFile; // full path of the source file
    QString ZipFile;    // full path of the archive
    quint8 Action = paNone;
    quint8 Verified = vcNotVerified;
    // The name the file is stored under, so that verification extracts exactly this entry
    // and never another one whose stored path merely ends the source path as well.
    QString storedName;
    // The same two as the file system and the archive name them: a name that is not valid
    // UTF-8 is shown with a replacement character but opened and looked up by its bytes.
    QByteArray NativeSourceFile;
    QByteArray StoredNameBytes;
    // Why this line is a problem when no stored file is behind it or the file was not stored
    // as it is ("Quelle nicht gefunden", "durch gleichnamige Datei ersetzt"); empty otherwise.
    QString Problem;
};
