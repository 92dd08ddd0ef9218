// The folders the program remembers for its dialogs (the last save folder,
// the last open folder, the set-up dialogs' and tools' folders), each kept
// with the medium it lay on when it was remembered. A share that left
// behind its empty mount point, or the disk beneath it, is not the folder:
// a dialog that started there would put the user's file on the local disk,
// hidden under the share once it is mounted again.
#pragma once

#include "saving/FolderMedium.h"

#include <QString>

// A remembered folder and its medium; the medium is unknown for a folder
// remembered before media were kept, or while the look at a folder of a slow
// share has not ended (its medium is kept when it ends).
struct RememberedFolder
{
    QString folder;
    FolderMedium medium;
};

// The remembered folders of the user's settings. FKSettings' setters of
// these folders keep the medium beside each (its key + "Medium"); a medium
// kept for another folder (an older program wrote a folder over it) is not
// given.
RememberedFolder diskLastOpenFolder();
RememberedFolder diskLastSaveFolder();
RememberedFolder lastImportFolder();

// nearestExistingDir of a remembered folder, on the medium it lay on:
// personalDir() where the folder found lies on another (its share left
// behind its empty mount point, which a save would take for the share). A
// folder remembered without its medium is taken only while it answers as
// itself, and never climbed to a parent (personalDir() instead).
QString nearestExistingDir(const RememberedFolder& remembered);

// Where a dialog about a document starts: the document's folder, or where it
// was deleted the nearest folder above it that is there, on the medium the
// document lives on; where that medium is gone (a share that left behind its
// empty mount point) or does not answer in time, and for a document without
// a folder, nearestExistingDir of otherwise (the last save folder, say).
QString documentStartFolder(const QString& documentFolder, const FolderMedium& medium,
                            const RememberedFolder& otherwise);
