// The register of last backups is a text file in the user's data folder that every job file
// shares. Loading never crashes, looking an archive up in what was loaded never does either,
// and a save into the file it was loaded from keeps every line.

#include "FuzzWorkspace.h"
#include "core/model/LastBackupRegister.h"
#include "core/model/TArchiveJob.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzWorkspace::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzWorkspace::writeInput(QStringLiteral("input.bud"), data, size);
    LastBackupRegister loaded;
    if (!loaded.LoadRegister(input))
        FuzzWorkspace::fail("an existing register could not be loaded");
    const QStringList lines = loaded.lines();
    for (const QString &line : lines) {
        auto archiveJob = NewArchiveJob();
        archiveJob->ZipName = line.section(QLatin1Char('='), 0, 0);
        loaded.LookupLastBackup(*archiveJob);
    }

    // A save merges with the file it saves into, as the program saves where it loaded.
    loaded.SaveRegister(input);
    LastBackupRegister reloaded;
    if (!reloaded.LoadRegister(input) || reloaded.lines() != lines)
        FuzzWorkspace::fail("the lines of a register do not survive a save");
    return 0;
}
