#pragma once

#include <QString>

// The association of job files ("*.pwk") with this program on a freedesktop desktop: a
// shared-mime-info type, a desktop entry that opens a job file and whose action "Ausführen"
// runs it unattended and hidden, and the program's icon.

// The desktop entry for the program at that path (Exec lines quoted as desktop entries want).
QString desktopEntryText(const QString &programPath);
// The second entry, hidden from menus, that runs a job file unattended ("Sicherung ausführen"):
// file managers offer it under "Öffnen mit", where they never show the first one's action.
QString runEntryText(const QString &programPath);
// False for a path with a line break or another control character, which no entry may hold.
bool programPathFitsDesktopEntry(const QString &programPath);
// The shared-mime-info package that names the type of job files.
QByteArray mimePackageText();
// The program's icon (SVG).
QByteArray programIconSvg();

// Writes the association into the data folder (the user's ~/.local/share) when job files have
// no type yet and no desktop entry of the program exists; an existing association, the
// program's own or another program's, is never changed. The files written are marked as the
// program's: when the package's entry exists in the system's data folders, nothing is written
// and the marked files are removed again, so that the package's entry is the one that starts.
// A program path that no entry can hold (a line break) registers nothing. Then lets
// update-mime-database and update-desktop-database refresh their caches when they are
// installed. Returns whether it wrote the association; failures are silent, as the program
// must start all the same.
bool RegisterFileType(const QString &dataFolder, const QString &programPath);
// Whether the environment switches the association off (PACKWART_NO_FILE_ASSOCIATION=1), as
// tests do that start the program.
bool fileAssociationSwitchedOff();
