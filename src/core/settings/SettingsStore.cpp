#include "core/settings/SettingsStore.h"

#include "core/settings/RegistryTextFormat.h"
#include "core/util/RegularFile.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.reg");
}

} // namespace

SettingsStore &SettingsStore::instance()
{
    static SettingsStore store;
    return store;
}

SettingsStore::SettingsStore()
{
    // Opened at once, so that Qt's own settings cache exists before this object is complete and
    // therefore outlives it at program end.
    open(defaultFilePath());
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::filePath() const
{
    return m_filePath;
}

void SettingsStore::setFilePath(const QString &path)
{
    commit();
    open(path.isEmpty() ? defaultFilePath() : path);
}

QSettings &SettingsStore::settings()
{
    return *m_settings;
}

void SettingsStore::commit()
{
    if (m_openBatches == 0)
        m_settings->sync();
}

void SettingsStore::open(const QString &path)
{
    m_settings.reset();
    m_filePath = path;
    m_fileExistedAtOpen = QFileInfo::exists(path);
    m_keysOpenedByReading.clear();
    // A FIFO or device in the file's place would block QSettings' open or feed it for ever:
    // then the settings are the defaults and nothing is written there, as with any other failure
    // of the store.
    const bool usable = RegularFile(path, 0).status() != RegularFile::Status::NotRegular;
    m_settings =
        std::make_unique<QSettings>(usable ? path : QString(), RegistryTextFormat::format());
    // Never fall back to writing the file in place: a crash while saving must leave either the
    // old or the new file, never half of one (QSettings saves through QSaveFile).
    m_settings->setAtomicSyncRequired(true);
}

SettingsStore::Batch::Batch()
{
    ++instance().m_openBatches;
}

SettingsStore::Batch::~Batch()
{
    --instance().m_openBatches;
    instance().commit();
}
