#pragma once

#include "core/zip/ZipOptions.h"
#include "core/zip/ZipSourceItem.h"
#include "core/zip/ZipWriterObserver.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class ZipWriter;

namespace ZipWriterTest {

// Observer that records everything the writer reports; the cancel answer is scripted.
class RecordingObserver : public ZipWriterObserver
{
public:
    void storeNotification(const ZipSourceItem &item) override;
    void sourceFailed(const ZipSourceItem &item, const QString &reason) override;
    void sourceChanged(const ZipSourceItem &item) override;
    void entryReplaced(const ZipSourceItem &replaced) override;
    void itemRefused(const ZipSourceItem &item, const QString &reason) override;
    void sourceProblem(const QByteArray &nativePath, const QString &reason) override;
    void progress(qint64 done, qint64 total) override;
    bool isCancelRequested() override;

    QStringList stored;
    QStringList storedPaths;
    QStringList failed;
    QStringList failReasons;
    QStringList changed;
    QStringList refused;
    QStringList replacedPaths;   // source paths of files another file replaced
    QByteArrayList problemPaths; // what could not be examined or listed
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    std::function<bool()> cancelWhen;
};

// Hands the writer the items that name lists resolve to, the way the engine's walk does: the
// writer's tests name their files as the sources of a job do.
class NameListFeeder
{
public:
    NameListFeeder(ZipWriter &writer, ZipWriterObserver &observer)
        : m_writer(writer), m_observer(observer)
    {}
    // The per-source options (recursion, hidden files, junk folders).
    void setOptions(const ZipOptions &options) { m_options = options; }
    // Returns the number of items the writer will store; a file that several names of one list
    // match is handed on once.
    int archive(const QByteArrayList &names, const QByteArray &baseFolder);
    int archive(const QStringList &names, const QString &baseFolder);

private:
    ZipWriter &m_writer;
    ZipWriterObserver &m_observer;
    ZipOptions m_options;
};

// An archive as the tools of others see it.
struct ToolListing
{
    QStringList names;
    QList<qint64> sizes;
    QList<int> methods;      // compression method per entry (0 stored, 8 deflate)
    QList<int> utf8Flag;     // 1 when the entry carries the UTF-8 flag
    QStringList contentsHex; // only when asked for
};

// Runs "unzip -t", "7z t", "unzip -Z1", "unzip -l" and Python's zipfile on the archive and checks
// that they agree on names and sizes. Returns an error text, empty when all is well.
QString checkWithTools(const QString &zipPath, ToolListing *listing = nullptr);
// Every entry as Python's zipfile reads it: the name's bytes as stored (UTF-8 with the UTF-8
// flag, else the raw bytes) and the data. An error text in error, when zipfile fails.
QList<std::pair<QByteArray, QByteArray>> pythonEntries(const QString &zipPath, QString *error);
// Content of one entry as Python's zipfile extracts it.
QByteArray pythonExtract(const QString &zipPath, const QString &name);

// Permission tests must not run as root, where every permission check passes: as root, the
// test binary runs the one test function again as "nobody" and reports its exit code.
bool isRoot();
int rerunUnprivileged(const char *testFunction);

} // namespace ZipWriterTest
