#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// The process-wide setting of a fuzz target: an application object, and HOME and the XDG
// folders moved into a temporary folder of its own, so that no input can reach the real user's
// settings or data. Removed when the process ends.
namespace FuzzWorkspace {

// Called once from LLVMFuzzerInitialize.
void setUp(int *argc, char ***argv);

// The temporary folder of this process.
QString folder();

// Writes the input into a file of that name below folder() and returns its path. Aborts when
// the file cannot be written: the target would test nothing.
QString writeInput(const QString &name, const uint8_t *data, size_t size);

// Reports a broken promise of the code under test and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char *what);

} // namespace FuzzWorkspace
