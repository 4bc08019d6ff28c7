#include "core/util/BackgroundWork.h"

#include <QThread>

BackgroundWork::BackgroundWork(QObject *owner) : m_owner(owner) {}

BackgroundWork::~BackgroundWork()
{
    stopAndWait();
}

void BackgroundWork::stopAndWait()
{
    if (!m_thread)
        return;
    ++m_generation; // the end the stopped work has posted is no longer wanted
    m_stop = true;
    m_thread->wait();
    m_thread.reset();
}

void BackgroundWork::start(Work work, std::function<void()> ended)
{
    stopAndWait();
    m_stop = false;
    const quint64 generation = m_generation;
    m_thread.reset(
        QThread::create([this, work = std::move(work), ended = std::move(ended), generation] {
            work(m_stop);
            // The end is posted to the owner's thread; the work's results are handed over there.
            QMetaObject::invokeMethod(
                m_owner, [this, generation, ended] { workEnded(generation, ended); },
                Qt::QueuedConnection);
        }));
    m_thread->start();
}

void BackgroundWork::workEnded(quint64 generation, const std::function<void()> &ended)
{
    if (generation != m_generation || !m_thread)
        return;
    m_thread->wait();
    m_thread.reset();
    ended();
}
