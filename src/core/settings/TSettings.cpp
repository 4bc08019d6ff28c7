#include "core/settings/TSettings.h"

#include "core/util/PathUtils.h"

TSettings::TSettings()
    : ZipTempDir(TempFolder()), Templates{QStringLiteral("Texte=*.txt *.doc")}, ZielDir(TempFolder())
{
}

TSettings &Settings()
{
    static TSettings settings;
    return settings;
}
