#pragma once

#include <QString>

// "1.08": major number, dot, minor number with two digits.
QString programVersion();
// "Vandrel`s Packwart 1.08": caption of the main window and name of the single-instance guard.
QString programTitle();
// "Vandrel's Packwart": caption of plain message boxes.
QString applicationTitle();
// The compiler's build date ("Dec  5 2026", as __DATE__ writes it) the German way:
// "5. Dezember 2026"; a text that is no such date is returned as it is.
QString buildDateText(const char *compilerDate);
// The version of the zip library the program runs with, for the about box; the windows need
// not include the library's header for it.
QString zipLibraryVersion();
