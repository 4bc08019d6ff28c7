/*
 * Builds collators from the current default locale; only case sensitivity is set, other options
 * keep Qt's defaults.
 */
#include "core/util/Collation.h"

QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::German, QLocale::Germany) : locale;
}

QCollator programCollator(Qt::CaseSensitivity caseSensitivity)
{
    QCollator collator{collationLocale()};
    collator.setCaseSensitivity(caseSensitivity);
    return collator;
}
