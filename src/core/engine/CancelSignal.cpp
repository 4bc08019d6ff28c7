#include "core/engine/CancelSignal.h"

#include <csignal>

namespace {

// The handler may only store into a lock-free flag: no Qt, no allocation, no locks.
volatile std::sig_atomic_t cancelFlag = 0;

extern "C" void onCancelSignal(int)
{
    cancelFlag = 1;
}

void installFor(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts the default action back after the first signal, so a second one ends
    // the process; SA_RESTART keeps file reads and writes of the run from failing with EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

} // namespace

void installCancelSignals()
{
    installFor(SIGINT);
    installFor(SIGTERM);
    // A closed terminal or a logged-out session: the run stops as cleanly as on SIGTERM.
    installFor(SIGHUP);
}

bool cancelSignalReceived()
{
    return cancelFlag != 0;
}

void clearCancelSignal()
{
    cancelFlag = 0;
}
