#pragma once

#include <QString>
#include <QStringList>

// Text handling of the message dialog, kept free of widgets so that it can be checked alone.

// Replaces each "%s" by the next argument in one left-to-right pass; "%%" gives one "%". An
// argument is inserted as it is and never looked at again, so a file name holding "%s", "%1"
// or "%%" shows exactly as it is named. A "%s" without an argument stays as it is.
QString formatPlaceholders(const QString &text, const QStringList &args);

// Doubles every "&", so that a text shows literally inside a text whose "&" marks underlining.
QString escapeAccelChars(const QString &text);

// CR LF and lone CR become LF.
QString normalizeLineBreaks(const QString &text);

// The text as the user reads it: "&x" gives "x", "&&" gives "&". A lone "&" at the end stays.
QString accelTextToPlain(const QString &text);

// Rich text for a label: with showAccelChar "&x" underlines x and "&&" shows one "&"; without
// it every "&" is shown. Line breaks become <br>, runs of blanks are kept, everything else is
// escaped, so no part of the text can turn into markup.
QString accelTextToHtml(const QString &text, bool showAccelChar);
