// Whether the pixels of a document file may stay mapped from it: only where
// the file can be relied on to keep answering, that is on a local disk that
// cannot be pulled out. Elsewhere a read of a mapped page can fail or stall at
// any moment, long after the file was opened or written, so the pixels are
// read into memory once and the document no longer needs the file:
//   - FUSE (sshfs, rclone, fusefat, bindfs, ...): the daemon may end or hang;
//   - network file systems (NFS, CIFS/SMB, 9p, AFS, Coda, Ceph, NCP,
//     OrangeFS, GFS2, OCFS2): the server or the link may go;
//   - the file systems of sticks, cards and discs (FAT, exFAT, ISO 9660,
//     UDF), whatever device holds them;
//   - any file system on a block device the kernel marks removable, or one
//     attached through USB or an SD/MMC slot (a USB disk need not say it is
//     removable), following device-mapper and RAID layers to the devices
//     below them.
// A file whose file system cannot be asked counts as unreliable too.
#pragma once

#include <QString>

// For a file open for reading.
bool isMappableStorage(int handle);
// For a file or folder that exists.
bool isMappableStorage(const QString& path);
