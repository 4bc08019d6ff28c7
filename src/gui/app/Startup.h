#pragma once

// Starts the program: command line, single instance, windows, first idle step, job file start.
// Returns the process exit code.
int runPackwart(int argc, char **argv);
