/*
 * Redirects the one shared settings store to a file in a temporary folder, so that registry reads
 * and writes made while a TempSettingsFile lives land there.
 */
#include "settings_helper.h"

#include "common/TestFiles.h"
#include "core/settings/SettingsStore.h"

#include <QFile>

TempSettingsFile::TempSettingsFile(const QByteArray &contents)
    : m_path(m_dir.filePath(QStringLiteral("settings.reg")))
{
    // Null means no file at all, while an empty array that is not null still creates an empty
    // file.
    if (!contents.isNull())
        TestFiles::writeFile(m_path, contents);
    SettingsStore::instance().setFilePath(m_path);
}

TempSettingsFile::~TempSettingsFile()
{
    SettingsStore::instance().setFilePath(QString());
}

QByteArray TempSettingsFile::contents() const
{
    return TestFiles::readFile(m_path);
}

void TempSettingsFile::reopen() const
{
    SettingsStore::instance().setFilePath(m_path);
}

QByteArray SectionLine(const QByteArray &subkey)
{
    return "[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\" + subkey + "]\n";
}
