#include "common/FileWriteLimit.h"

FileWriteLimit::FileWriteLimit(rlim_t bytes)
{
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_previousAction);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    // Only the soft limit drops, so that an unprivileged process can raise it again.
    const rlimit limited{bytes, m_previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileWriteLimit::~FileWriteLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_previous);
    sigaction(SIGXFSZ, &m_previousAction, nullptr);
}
