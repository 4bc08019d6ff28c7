#include "core/app/ProgramTitle.h"

#include "core/util/TextUtils.h"

namespace {
constexpr int MajorVersion = 1;
constexpr int MinorVersion = 8;
} // namespace

QString ProgramVersion()
{
    return QString::number(MajorVersion) + QLatin1Char('.') + ZeroPad(MinorVersion, 2);
}

QString ProgramTitle()
{
    return QStringLiteral("Vandrel`s Packwart ") + ProgramVersion();
}

QString ApplicationTitle()
{
    return QStringLiteral("Vandrel's Packwart");
}
