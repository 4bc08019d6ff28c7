#pragma once

#include <QString>

// "1.08": major number, dot, minor number with two digits.
QString ProgramVersion();
// "Vandrel`s Packwart 1.08": caption of the main window and name of the single-instance guard.
QString ProgramTitle();
// "Vandrel's Packwart": caption of plain message boxes.
QString ApplicationTitle();
