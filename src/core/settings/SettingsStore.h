#pragma once

#include <QSet>
#include <QString>

#include <memory>

class QSettings;

// The file behind the registry access functions: one QSettings on the settings file in the
// registry text format, kept open for the whole run. Only the main thread uses it.
class SettingsStore
{
public:
    static SettingsStore &instance();

    // settings.reg in the application's config folder (~/.config/packwart with the application
    // name "packwart") unless a path was set. The folder follows the application name, so the
    // store is first used once the application object is set up.
    QString filePath() const;
    // Points the store at another file (tests); an empty path returns to the default location.
    void setFilePath(const QString &path);

    QSettings &settings();
    // Writes pending changes now, unless a batch is open; failures stay silent.
    void commit();

    // Whether the file existed when the store was opened on it. A file that existed may hold
    // lines the reader skipped, which a rewrite would drop; so reading alone never rewrites it.
    bool fileExistedAtOpen() const { return m_fileExistedAtOpen; }
    // Keys that reading created in memory only, so that they exist for the rest of the run
    // without a write of the file.
    void addKeyOpenedByReading(const QString &path) { m_keysOpenedByReading.insert(path); }
    bool isKeyOpenedByReading(const QString &path) const
    {
        return m_keysOpenedByReading.contains(path);
    }

    // Collects the writes of a whole load or save into one write of the file, so that a save
    // is atomic as a whole and the file is rewritten once rather than once per value.
    class Batch
    {
    public:
        Batch();
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

    ~SettingsStore();

private:
    SettingsStore();
    void open(const QString &path);

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
    int m_openBatches = 0;
    bool m_fileExistedAtOpen = false;
    QSet<QString> m_keysOpenedByReading;
};
