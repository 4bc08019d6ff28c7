#pragma once

#include <QString>

// The association of job files ("*.pwk") with this program on a freedesktop desktop: a
// shared-mime-info type, a desktop entry that opens a job file and whose action "Ausführen"
// runs it unattended and hidden, and the program's icon.

// The desktop entry for the program at that path (Exec lines quoted as desktop entries want).
QString DesktopEntryText(const QString &programPath);
// The shared-mime-info package that names the type of job files.
QByteArray MimePackageText();
// The program's icon (SVG).
QByteArray ProgramIconSvg();

// Writes the association into the data folder (the user's ~/.local/share) when job files have
// no type yet and no desktop entry of the program exists; an existing association, the
// program's own or another program's, is never changed. Then lets update-mime-database and
// update-desktop-database refresh their caches when they are installed. Returns whether it
// wrote the association; failures are silent, as the program must start all the same.
bool RegisterFileType(const QString &dataFolder, const QString &programPath);
// Whether the environment switches the association off (PACKWART_NO_FILE_ASSOCIATION=1), as
// tests do that start the program.
bool FileAssociationSwitchedOff();
