#pragma once

// An unattended run has no "Abbrechen" button: SIGINT (Ctrl+C), SIGTERM and SIGHUP ask it to
// stop in the same way, so that the archive is left as it was instead of the process dying
// mid-write. A second signal of the same kind ends the process as usual, for a run that does not
// react.
void installCancelSignals();
// True once one of the signals arrived since the handlers were installed or the flag was cleared.
bool cancelSignalReceived();
void clearCancelSignal();
