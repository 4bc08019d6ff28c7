#pragma once

#include <QSettings>

class QIODevice;

// The settings file format: the text form of a registry export, so that the three value types
// of the settings store stay apart on disk and the file can be read and edited by hand:
//
//   [Software\Vandrel Software\Vandrel's Packwart\1.xx\Optionen]
//   "ZipTempDir"="/tmp/"
//   "RemoteDirs"=dword:00000001
//   "Layout"=hex:01,02,ff
//
// In memory a value is a QString, an int (32 bit) or a QByteArray; QSettings keys use "/" where
// the file's section names use "\". Strings escape "\" and '"' as in an export, and also CR, LF
// and other control characters ("\r", "\n", "\x01"), so that every value stays on one line.
//
// Reading never fails: a line that cannot be understood is left out (its value counts as
// missing), because QSettings would otherwise drop every readable value of a damaged file and
// overwrite the file with what is left on the next save. A file larger than 16 MiB is not read.
class RegistryTextFormat
{
public:
    // Registers the format with QSettings once. Names are compared with regard to case: QSettings
    // on Linux ignores the case-insensitive option of a registered format.
    static QSettings::Format format();

    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);

    // Name of the entry that marks an existing key in memory. It is the key's unnamed default
    // value of the registry ("@" in an export), which the program never uses otherwise; an
    // empty marker is written as the bare section line, so empty keys survive a save.
    static const QString KeyMarker;
};
