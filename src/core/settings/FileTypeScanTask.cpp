#include "core/settings/FileTypeScanTask.h"

#include <QThread>

FileTypeScanTask::FileTypeScanTask(QObject *parent) : QObject(parent) {}

FileTypeScanTask::~FileTypeScanTask()
{
    stopAndWait();
}

void FileTypeScanTask::stopAndWait()
{
    if (!m_thread)
        return;
    m_thread->disconnect(this);
    m_stop = true;
    m_thread->wait();
    m_thread.reset();
}

void FileTypeScanTask::start(const QString &folder, bool recursive)
{
    stopAndWait();
    m_stop = false;
    m_pending = FileTypeScanResult();
    m_thread.reset(QThread::create([this, folder, recursive] {
        // Emitted on the scanning thread; receivers on the owner's thread get them queued.
        m_pending = ScanFileTypes(folder, recursive, m_stop,
                                  [this](int partsDone, int partsTotal, qint64 files) {
                                      emit progress(partsDone, partsTotal, files);
                                  });
    }));
    connect(m_thread.get(), &QThread::finished, this, [this] {
        // finished() comes just before the thread's end; wait for that before freeing it.
        m_thread->wait();
        m_result = std::move(m_pending);
        m_thread.reset();
        emit finished();
    });
    m_thread->start();
}

void FileTypeScanTask::cancel()
{
    m_stop = true;
}

bool FileTypeScanTask::isRunning() const
{
    return m_thread != nullptr;
}
