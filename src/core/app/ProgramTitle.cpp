/*
 * Builds the version, title and build date texts that the program shows.
 */
#include "core/app/ProgramTitle.h"

#include "core/util/TextUtils.h"

#include <QDate>
#include <QLocale>

#include <zip.h>

namespace {
constexpr int MajorVersion = 1;
constexpr int MinorVersion = 8;
} // namespace

QString programVersion()
{
    return QString::number(MajorVersion) + QLatin1Char('.') + ZeroPad(MinorVersion, 2);
}

QString zipLibraryVersion()
{
    return QString::fromLatin1(zip_libzip_version());
}

QString programTitle()
{
    return QStringLiteral("Vandrel`s Packwart ") + programVersion();
}

QString applicationTitle()
{
    return QStringLiteral("Vandrel's Packwart");
}

QString buildDateText(const char *compilerDate)
{
    // __DATE__ pads a one-digit day with a second blank; simplified() turns "Dec  5 2026" into
    // "Dec 5 2026", which the format with single blanks matches.
    const QString text = QString::fromLatin1(compilerDate).simplified();
    // The C locale has the English month names, so parsing does not depend on the user's language.
    const QDate date = QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
    if (!date.isValid())
        return text;
    return QLocale(QLocale::German, QLocale::Germany)
        .toString(date, QStringLiteral("d. MMMM yyyy"));
}
