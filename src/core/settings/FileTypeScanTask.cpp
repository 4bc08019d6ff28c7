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
    ++m_generation; // the end the stopped scan has posted is no longer wanted
    m_stop = true;
    m_thread->wait();
    m_thread.reset();
}

void FileTypeScanTask::start(const QString &folder, bool recursive)
{
    stopAndWait();
    m_stop = false;
    m_pending = FileTypeScanResult();
    const quint64 generation = m_generation;
    m_thread.reset(QThread::create([this, folder, recursive, generation] {
        // Emitted on the scanning thread; receivers on the owner's thread get them queued.
        m_pending = ScanFileTypes(folder, recursive, m_stop,
                                  [this](int partsDone, int partsTotal, qint64 files) {
                                      emit progress(partsDone, partsTotal, files);
                                  });
        // The end is posted to the owner's thread, which then takes the result over.
        QMetaObject::invokeMethod(
            this, [this, generation] { scanEnded(generation); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void FileTypeScanTask::scanEnded(quint64 generation)
{
    if (generation != m_generation || !m_thread)
        return;
    m_thread->wait();
    m_thread.reset();
    m_result = std::move(m_pending);
    // A cancel that came after the last entry still counts: the caller keeps what it had.
    if (m_stop)
        m_result.complete = false;
    emit finished();
}

void FileTypeScanTask::cancel()
{
    m_stop = true;
}

bool FileTypeScanTask::isRunning() const
{
    return m_thread != nullptr;
}
