#include "core/util/VolumeList.h"

#include "core/util/PathUtils.h"

#include <QStorageInfo>

namespace {

bool isNetworkType(const QByteArray &type)
{
    static const QByteArrayList network = {"nfs",   "nfs4",   "cifs", "smb3",    "smbfs",
                                           "sshfs", "ncpfs",  "afs",  "ceph",    "glusterfs",
                                           "davfs", "9p",     "coda", "lustre",  "gfs2",
                                           "ocfs2", "beegfs", "gpfs", "orangefs"};
    // FUSE file systems carry their driver in the type ("fuse.sshfs"); those that reach other
    // machines count as network drives.
    static const QByteArrayList fuseNetwork = {"sshfs",     "rclone",    "s3fs",      "gcsfuse",
                                               "davfs2",    "curlftpfs", "glusterfs", "smbnetfs",
                                               "ceph-fuse", "goofys"};
    if (network.contains(type))
        return true;
    if (type.startsWith("fuse."))
        return fuseNetwork.contains(type.mid(5));
    return false;
}

// Read-only images of installed packages (snaps) are mounted from loop devices but are not
// drives a user keeps folders on.
bool isPackageImage(const QByteArray &type)
{
    return type == "squashfs";
}

} // namespace

TDriveType driveTypeOf(const QByteArray &fileSystemType, const QByteArray &device)
{
    const QByteArray type = fileSystemType.toLower();
    if (isNetworkType(type))
        return TDriveType::dtNetwork;
    if (type == "tmpfs" || type == "ramfs")
        return TDriveType::dtRAM;
    if (type == "iso9660" || type == "udf")
        return TDriveType::dtCDROM;
    // A container's root is an overlay of the host's disk: the machine's fixed drive.
    if (type == "overlay")
        return TDriveType::dtFixed;
    if (isPackageImage(type))
        return TDriveType::dtUnknown;
    if (device.startsWith("/dev/"))
        return TDriveType::dtFixed;
    return TDriveType::dtUnknown;
}

QList<Volume> volumesOf(const QList<MountEntry> &mounts)
{
    QList<Volume> volumes;
    bool rootListed = false;
    for (const MountEntry &mount : mounts) {
        if (!mount.usable)
            continue;
        Volume volume;
        volume.rootPath = IncludeTrailingChar(mount.rootPath, PathDelimiter);
        volume.label = mount.name;
        volume.type = driveTypeOf(mount.fileSystemType, mount.device);
        const bool root = volume.rootPath == QString(PathDelimiter);
        if (root && rootListed)
            continue;
        if (root) {
            // Whatever the table calls it, the root holds the system's folders.
            if (volume.type == TDriveType::dtUnknown)
                volume.type = TDriveType::dtFixed;
            volumes.prepend(volume);
            rootListed = true;
        } else if (volume.type != TDriveType::dtUnknown) {
            volumes.append(volume);
        }
    }
    if (!rootListed)
        volumes.prepend(Volume{QString(PathDelimiter), QString(), TDriveType::dtFixed});
    return volumes;
}

QList<Volume> mountedVolumes()
{
    QList<MountEntry> mounts;
    for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
        mounts.append({info.rootPath(), info.name(), info.fileSystemType(), info.device(),
                       info.isValid() && info.isReady()});
    return volumesOf(mounts);
}

QStringList folderListRoots(bool remoteDirs)
{
    QStringList roots;
    for (const Volume &volume : mountedVolumes()) {
        if (volume.type == TDriveType::dtFixed ||
            (remoteDirs && volume.type == TDriveType::dtNetwork))
            roots.append(volume.rootPath);
    }
    return roots;
}
