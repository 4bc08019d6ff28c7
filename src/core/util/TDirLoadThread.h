#pragma once

#include "core/util/FolderNameIndex.h"
#include "core/util/FolderScan.h"

#include <QStringList>
#include <QThread>

#include <atomic>

// The background folder list: once per run, a thread at idle priority collects every ordinary
// folder of the scanned volumes, so that sources derived from an archive can be matched
// against the folders on this machine.
//
// The thread alone writes the list, its index and the counters until it sets done; done is
// stored with release order after the list is complete, and every reader loads it with acquire
// order, so a reader that has seen done sees the whole list. Before done the list reads empty.
class TDirLoadThread : public QThread
{
    Q_OBJECT

public:
    // roots: the volumes to scan, usually folderListRoots(the setting "RemoteDirs").
    explicit TDirLoadThread(QStringList roots, QObject *parent = nullptr);
    // Stops and waits, so that the thread never outlives the window that owns it.
    ~TDirLoadThread() override;

    // Starts the scan at idle priority, or at normal priority when it was raised before.
    void startLoading();
    // Asks the scan to end soon; done stays false. Also honoured when asked before startLoading.
    void requestStop();
    // Asks the scan to end and waits until the thread has ended. For the owner's destructor.
    void stopAndWait();
    // Lets the scan run at normal priority from now on, for a caller who waits for the list.
    // Asked before startLoading, the scan never runs at idle priority.
    void raisePriority();

    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    int drivesToScan() const { return m_drivesToScan.load(std::memory_order_relaxed); }
    int drivesScanned() const { return m_drivesScanned.load(std::memory_order_relaxed); }

    // Every folder with trailing separator, sorted without regard to case; empty until done.
    QStringList folders() const;

    // The folders whose path ends with the folder names of pathPart (an archive's folder such
    // as "Daten/Briefe/"), whole names compared without regard to case. When there are two or
    // more and fileName exists in some but not all of them, only those holding it remain; of
    // several left, those whose names also agree in letter case win. Returns whether result is
    // not empty; result is empty while the list is not done.
    bool FindFolderCandidates(const QString &pathPart, const QString &fileName,
                              QStringList &result) const;

    // Called on the thread for every folder found; set before startLoading (tests).
    void setScanHook(FolderScanHook hook) { m_hook = std::move(hook); }

protected:
    void run() override;

private:
    void applyRaisedPriority();

    const QStringList m_roots;
    FolderScanHook m_hook;
    QStringList m_folders;
    FolderNameIndex m_index;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_raisePriority{false};
    bool m_priorityRaised = false; // the thread's own state
    std::atomic<int> m_drivesToScan{0};
    std::atomic<int> m_drivesScanned{0};
};
