#pragma once

#include <exception>
#include <mutex>
#include <utility>

// The first exception of work that ran where it could not be thrown (an event handler on the
// window's thread), kept until the thread that waits for the work can throw it. Later ones are
// consequences of the first and are dropped. Any thread.
class KeptFailure
{
public:
    void keep(std::exception_ptr failure) noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::move(failure);
    }
    // Throws the kept exception, if there is one, and forgets it.
    void rethrow()
    {
        std::exception_ptr failure;
        {
            const std::lock_guard lock(m_mutex);
            failure.swap(m_failure);
        }
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};
