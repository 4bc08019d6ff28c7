#pragma once

#include <functional>

class TDirLoadThread;

// Called again and again while the caller waits: show the progress (drives scanned out of
// drives to scan) and let the window system process its events. The first call is the moment
// to show a status window; the caller hides it when WaitForFolderList returns.
using FolderListWaitStep = std::function<void(int drivesScanned, int drivesToScan)>;

// Makes sure the background folder list is complete before it is used: returns at once when it
// is, otherwise raises the thread's priority and calls step about every 50 ms until the list is
// done. Returns whether the list is complete; false when the thread is not running and never
// finished its list (not started yet, or stopped). An error thrown by step is ignored.
bool WaitForFolderList(TDirLoadThread &thread, const FolderListWaitStep &step);
