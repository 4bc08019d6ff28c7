#include "settings_helper.h"

#include "core/settings/SettingsStore.h"

#include <QFile>

TempSettingsFile::TempSettingsFile(const QByteArray &contents)
    : m_path(m_dir.filePath(QStringLiteral("settings.reg")))
{
    if (!contents.isNull()) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
    SettingsStore::instance().setFilePath(m_path);
}

TempSettingsFile::~TempSettingsFile()
{
    SettingsStore::instance().setFilePath(QString());
}

QByteArray TempSettingsFile::contents() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TempSettingsFile::reopen() const
{
    SettingsStore::instance().setFilePath(m_path);
}

QByteArray SectionLine(const QByteArray &subkey)
{
    return "[Software\\Vandrel Software\\Vandrel's Packwart\\1.xx\\" + subkey + "]\n";
}
