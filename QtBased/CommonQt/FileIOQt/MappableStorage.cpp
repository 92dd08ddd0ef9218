#include "MappableStorage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// The f_type of the file systems named in the header (linux/magic.h and the
// file systems' own sources).
constexpr uint32_t kUnreliableTypes[] = {
    0x65735546, // FUSE
    0x00006969, // NFS
    0x0000517B, // SMB
    0xFF534D42, // CIFS
    0xFE534D42, // SMB2
    0x01021997, // 9p
    0x5346414F, // AFS
    0x6B414653, // kAFS
    0x73757245, // Coda
    0x00C36400, // Ceph
    0x0000564C, // NCP
    0x20030528, // OrangeFS
    0x01161970, // GFS2
    0x7461636F, // OCFS2
    0x00004D44, // FAT (msdos, vfat)
    0x2011BAB0, // exFAT
    0x00009660, // ISO 9660
    0x15013346, // UDF
};

bool unreliableType(const struct statfs& info)
{
    const auto type = static_cast<uint32_t>(info.f_type);
    for (uint32_t unreliable : kUnreliableTypes) {
        if (type == unreliable)
            return true;
    }
    return false;
}

bool readsOne(const QString& path)
{
    QFile flag(path);
    return flag.open(QIODevice::ReadOnly) && flag.read(8).trimmed() == "1";
}

// `device`: the canonical sysfs folder of a block device or partition.
bool removableDevice(const QString& device, int depth)
{
    if (device.isEmpty() || depth > 8)
        return false;
    if (device.contains(QLatin1String("/usb")) || device.contains(QLatin1String("/mmc_host/")))
        return true;
    // A partition is as removable as its disk.
    const QString disk =
        QFileInfo::exists(device + QLatin1String("/partition")) ? QFileInfo(device).path() : device;
    if (readsOne(disk + QLatin1String("/removable")))
        return true;
    // A device-mapper or RAID device is as removable as a device under it.
    const QDir below(disk + QLatin1String("/slaves"));
    for (const QString& name : below.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (removableDevice(QFileInfo(below.filePath(name)).canonicalFilePath(), depth + 1))
            return true;
    }
    return false;
}

bool removableBlockDevice(dev_t device)
{
    // Major 0: no block device answers for the file system (memory, overlay
    // and pseudo file systems, btrfs subvolumes).
    if (major(device) == 0)
        return false;
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    return removableDevice(QFileInfo(link).canonicalFilePath(), 0);
}

} // namespace

bool isMappableStorage(int handle)
{
    struct statfs system;
    struct stat info;
    if (handle < 0 || ::fstatfs(handle, &system) != 0 || ::fstat(handle, &info) != 0)
        return false;
    return !unreliableType(system) && !removableBlockDevice(info.st_dev);
}

bool isMappableStorage(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct statfs system;
    struct stat info;
    if (name.isEmpty() || ::statfs(name.constData(), &system) != 0 || ::stat(name.constData(), &info) != 0)
        return false;
    return !unreliableType(system) && !removableBlockDevice(info.st_dev);
}
