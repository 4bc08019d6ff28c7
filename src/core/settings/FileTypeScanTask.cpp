#include "core/settings/FileTypeScanTask.h"

FileTypeScanTask::FileTypeScanTask(QObject *parent) : QObject(parent) {}

FileTypeScanTask::~FileTypeScanTask() = default;

void FileTypeScanTask::start(const QString &folder, bool recursive)
{
    m_work.stopAndWait();
    m_pending = FileTypeScanResult();
    m_work.start(
        [this, folder, recursive](const std::atomic<bool> &stop) {
            // Emitted on the scanning thread; receivers on the owner's thread get them queued.
            m_pending = scanFileTypes(folder, recursive, stop,
                                      [this](int partsDone, int partsTotal, qint64 files) {
                                          emit progress(partsDone, partsTotal, files);
                                      });
        },
        [this] {
            m_result = std::move(m_pending);
            // A cancel that came after the last entry still counts: the caller keeps what it had.
            if (m_work.cancelled())
                m_result.complete = false;
            emit finished();
        });
}
