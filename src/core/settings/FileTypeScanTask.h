#pragma once

#include "core/settings/FileTypeSurvey.h"
#include "core/util/BackgroundWork.h"

#include <QObject>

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
    void cancel() { m_work.cancel(); }
    bool isRunning() const { return m_work.isRunning(); }
    // The result of the scan that finished last.
    const FileTypeScanResult &result() const { return m_result; }

signals:
    void progress(int partsDone, int partsTotal, qint64 files);
    void finished();

private:
    FileTypeScanResult m_pending; // written by the thread until it ends
    FileTypeScanResult m_result;
    BackgroundWork m_work{this}; // last, so that its thread ends before the results go
};
