#pragma once

#include <QCollator>
#include <QLocale>

// The locale whose collation orders the program's lists: the user's, unless that gives none
// (the C/POSIX locale of cron jobs and "env -i", which would order by code point: "Beta, Zeta,
// alpha, Übung"); then German, the language of the program.
QLocale collationLocale();

// The one way the program makes a QCollator; made per use, so that a change of the default
// locale takes effect.
QCollator programCollator(Qt::CaseSensitivity caseSensitivity);
