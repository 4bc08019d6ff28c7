#include "common/AddressSpaceLimit.h"

#include <QFile>

#include <unistd.h>

namespace {

// The size of the process's address space now, from the first field of /proc/self/statm.
rlim_t mappedBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray pages = statm.readAll().split(' ').value(0);
    return rlim_t(pages.toULongLong()) * rlim_t(sysconf(_SC_PAGESIZE));
}

} // namespace

AddressSpaceLimit::AddressSpaceLimit(rlim_t moreBytes)
{
    getrlimit(RLIMIT_AS, &m_previous);
    const rlim_t mapped = mappedBytes();
    // Only the soft limit drops, so that an unprivileged process can raise it again.
    if (mapped != 0 &&
        (m_previous.rlim_cur == RLIM_INFINITY || mapped + moreBytes < m_previous.rlim_cur)) {
        const rlimit limited{mapped + moreBytes, m_previous.rlim_max};
        setrlimit(RLIMIT_AS, &limited);
    }
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    setrlimit(RLIMIT_AS, &m_previous);
}
