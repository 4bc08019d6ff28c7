#pragma once

#include "core/util/TDriveType.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One mounted volume as the folder trees and the background folder list see it.
struct Volume
{
    QString rootPath; // mount point with trailing separator ("/", "/mnt/daten/")
    QString label;    // the volume's name when it has one, else empty
    TDriveType type = TDriveType::dtUnknown;
};

// The drive type of a mounted file system. Pseudo file systems (proc, sysfs, cgroup, ...) and
// anything else without a block device give dtUnknown, so that no default set shows them.
TDriveType driveTypeOf(const QByteArray &fileSystemType, const QByteArray &device);

// One line of the system's mount table.
struct MountEntry
{
    QString rootPath;
    QString name;
    QByteArray fileSystemType;
    QByteArray device;
    bool usable = true; // valid and ready
};

// The usable entries with a known drive type, "/" first, the others in the order of the table.
// "/" is always there: a chroot, a container or a live system may not list it, and without it
// no folder could be chosen at all.
QList<Volume> volumesOf(const QList<MountEntry> &mounts);

// VolumesOf the system's mount table.
QList<Volume> mountedVolumes();

// The volumes the background folder list scans: every fixed volume, and the network volumes
// when remoteDirs is set.
QStringList folderListRoots(bool remoteDirs);
