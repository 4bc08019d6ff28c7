/*
 * Hands the command line to RunPackwart and returns its exit code.
 */
#include "gui/app/Startup.h"

int main(int argc, char *argv[])
{
    return RunPackwart(argc, argv);
}
