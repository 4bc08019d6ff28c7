#pragma once

#include "core/settings/FileTypeSurvey.h"

#include <QObject>

#include <atomic>
#include <memory>

class QThread;

// Runs ScanFileTypes on a thread of its own, so that surveying a large tree never blocks the
// window; progress and the end arrive as signals on the thread that owns the task.
class FileTypeScanTask : public QObject
{
    Q_OBJECT

public:
    explicit FileTypeScanTask(QObject *parent = nullptr);
    ~FileTypeScanTask() override;

    // Starts a scan; a scan still running is stopped first and ends without a signal.
    void start(const QString &folder, bool recursive);
    // Asks the running scan to stop; it ends with finished() and an incomplete result.
    void cancel();
    bool isRunning() const;
    // The result of the scan that finished last.
    const FileTypeScanResult &result() const { return m_result; }

signals:
    void progress(int partsDone, int partsTotal, qint64 files);
    void finished();

private:
    void stopAndWait();
    void scanEnded(quint64 generation);

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    quint64 m_generation = 0; // counts the scans started, so that a stopped one's end is ignored
    FileTypeScanResult m_pending; // written by the thread until it ends
    FileTypeScanResult m_result;
};
