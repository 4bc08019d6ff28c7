// The settings file is edited by hand and can be damaged. Reading never fails and never
// crashes, and what was read is what a save writes: reading the saved file gives the same
// values, so that no save loses or changes a value that was understood.

#include "FuzzWorkspace.h"
#include "core/settings/RegistryTextFormat.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzWorkspace::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    QSettings::SettingsMap read;
    if (!RegistryTextFormat::read(input, read))
        FuzzWorkspace::fail("reading the settings format failed");

    QByteArray written;
    QBuffer output(&written);
    output.open(QIODevice::WriteOnly);
    if (!RegistryTextFormat::write(output, read))
        FuzzWorkspace::fail("writing the settings format failed");
    output.close();
    output.open(QIODevice::ReadOnly);
    QSettings::SettingsMap reread;
    if (!RegistryTextFormat::read(output, reread))
        FuzzWorkspace::fail("reading a written settings file failed");
    if (reread != read)
        FuzzWorkspace::fail("a value read from a settings file does not survive a save");
    return 0;
}
