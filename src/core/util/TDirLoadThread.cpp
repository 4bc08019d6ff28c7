#include "core/util/TDirLoadThread.h"

#include "core/util/PathUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

// Sorts without regard to case; letter case decides only between names that are otherwise
// equal, so the order is stable. The case-folded keys are made once: comparing folded text
// again on every comparison takes three times as long on a million folders.
void sortWithoutCase(QStringList &folders)
{
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(folders.size());
    for (qsizetype i = 0; i < folders.size(); ++i)
        keys.emplace_back(folders.at(i).toCaseFolded(), i);
    std::sort(keys.begin(), keys.end(), [&folders](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : folders.at(a.second) < folders.at(b.second);
    });
    QStringList sorted;
    sorted.reserve(folders.size());
    for (const auto &key : keys)
        sorted.append(std::move(folders[key.second]));
    folders = std::move(sorted);
}

// "Daten/Briefe" and "/Daten/Briefe/" both become "Daten/Briefe/".
QString normalizedPathPart(const QString &pathPart)
{
    qsizetype start = 0;
    while (start < pathPart.size() && pathPart.at(start) == PathDelimiter)
        ++start;
    const QString rest = pathPart.mid(start);
    return rest.isEmpty() ? rest : IncludeTrailingChar(rest, PathDelimiter);
}

// The folder's path ends with the whole folder names of pathPart.
bool endsWithFolders(const QString &folder, const QString &pathPart, Qt::CaseSensitivity cs)
{
    if (!folder.endsWith(pathPart, cs))
        return false;
    const qsizetype before = folder.size() - pathPart.size() - 1;
    return before < 0 || folder.at(before) == PathDelimiter;
}

// Of two or more candidates, keep those passing the test when some but not all pass it.
template <typename Test> void narrowTo(QStringList &candidates, Test test)
{
    if (candidates.size() < 2)
        return;
    QStringList passing;
    std::copy_if(candidates.cbegin(), candidates.cend(), std::back_inserter(passing), test);
    if (!passing.isEmpty() && passing.size() < candidates.size())
        candidates = passing;
}

} // namespace

TDirLoadThread::TDirLoadThread(QStringList roots, QObject *parent)
    : QThread(parent), m_roots(std::move(roots))
{
    // Known before the thread runs, so that a caller waiting right after startLoading sees it.
    m_drivesToScan.store(int(m_roots.size()), std::memory_order_relaxed);
}

TDirLoadThread::~TDirLoadThread()
{
    stopAndWait();
}

void TDirLoadThread::startLoading()
{
    // On a busy machine a thread in the idle class may wait long for its first time slice,
    // before it could leave that class itself.
    const bool raised = m_raisePriority.load(std::memory_order_relaxed);
    m_priorityRaised = raised;
    start(raised ? QThread::NormalPriority : QThread::IdlePriority);
}

void TDirLoadThread::requestStop()
{
    m_abort.store(true, std::memory_order_relaxed);
}

void TDirLoadThread::stopAndWait()
{
    requestStop();
    wait();
}

void TDirLoadThread::raisePriority()
{
    // Qt keeps a thread that started at idle priority in the idle scheduling class whatever
    // priority it is given later, so the thread leaves that class itself (see run).
    m_raisePriority.store(true, std::memory_order_relaxed);
}

void TDirLoadThread::applyRaisedPriority()
{
    if (m_priorityRaised || !m_raisePriority.load(std::memory_order_relaxed))
        return;
    m_priorityRaised = true;
    sched_param param{};
    param.sched_priority = 0;
    // Without the right to lower its nice value (RLIMIT_NICE, CAP_SYS_NICE) the kernel keeps
    // a thread in the idle class. That only leaves the scan slower on a busy machine; while
    // the caller waits, the window's thread sleeps and the scan gets the idle time.
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

QStringList TDirLoadThread::folders() const
{
    return isDone() ? m_folders : QStringList();
}

void TDirLoadThread::run()
{
    QStringList folders;
    const FolderScanHook onFolder = [this](const QString &folder) {
        applyRaisedPriority();
        if (m_hook)
            m_hook(folder);
    };
    for (const QString &root : m_roots) {
        if (!scanFolderTree(root, folders, m_abort, onFolder))
            return;
        m_drivesScanned.fetch_add(1, std::memory_order_relaxed);
    }
    if (m_abort.load(std::memory_order_relaxed))
        return;
    applyRaisedPriority();
    sortWithoutCase(folders);
    // A volume mounted twice (a bind mount) would list its folders twice.
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (m_abort.load(std::memory_order_relaxed))
        return;
    m_index.build(folders);
    m_folders = std::move(folders);
    m_done.store(true, std::memory_order_release);
}

bool TDirLoadThread::FindFolderCandidates(const QString &pathPart, const QString &fileName,
                                          QStringList &result) const
{
    result.clear();
    const QString wanted = normalizedPathPart(pathPart);
    if (wanted.isEmpty() || !isDone())
        return false;
    for (int position : m_index.find(m_folders, FolderNameIndex::lastName(wanted))) {
        const QString &folder = m_folders.at(position);
        if (endsWithFolders(folder, wanted, Qt::CaseInsensitive))
            result.append(folder);
    }
    narrowTo(result,
             [&fileName](const QString &folder) { return QFileInfo::exists(folder + fileName); });
    narrowTo(result, [&wanted](const QString &folder) {
        return endsWithFolders(folder, wanted, Qt::CaseSensitive);
    });
    return !result.isEmpty();
}
