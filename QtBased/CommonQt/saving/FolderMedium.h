// The file system a document's folder lies on, as a save must find it again:
// where that file system is mounted and what kind it is. A share or stick
// that is no longer mounted leaves its mount point behind as an empty folder
// of the disk below, which a save would otherwise take for the share.
//
// Device numbers are no part of it: the same share mounted again gets a new
// one, and is still the medium the document lives on.
#pragma once

#include <QByteArray>
#include <QString>

struct FolderMedium
{
    // The folder that is the root of the mount, links resolved.
    QByteArray mountPoint;
    // The file system's kind (statfs f_type).
    long type = 0;

    // The medium of folder now; unknown when the folder cannot be looked at.
    static FolderMedium of(const QString& folder);
    // The medium of the folder that holds file.
    static FolderMedium ofFileIn(const QString& file);

    bool isKnown() const { return !mountPoint.isEmpty(); }

    bool operator==(const FolderMedium& other) const
    {
        return mountPoint == other.mountPoint && type == other.type;
    }
    bool operator!=(const FolderMedium& other) const { return !(*this == other); }
};
