#pragma once

#include "core/settings/SettingsStore.h"

#include <QTemporaryDir>

// Points the settings store at a file of its own in a fresh temporary folder for one test and
// back to the default location afterwards. Header only: a test that uses it links the settings.
struct TempSettings
{
    QTemporaryDir dir;
    TempSettings() { SettingsStore::instance().setFilePath(dir.filePath(QStringLiteral("s.reg"))); }
    ~TempSettings() { SettingsStore::instance().setFilePath(QString()); }
    TempSettings(const TempSettings &) = delete;
    TempSettings &operator=(const TempSettings &) = delete;
};
