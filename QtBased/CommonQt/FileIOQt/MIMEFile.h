// One document container file: a first line naming the writer and its
// version, then a tree of entities (MIMEFileEntity.h). Reading parses only the
// header blocks and skips bodies by their length; XML bodies are loaded when a
// part is asked for, binary bodies are left to the reader that wants them. Writing streams the
// tree into a new file that replaces the old one only once it is complete.
#pragma once

#include "MIMEFileEntity.h"
#include "saving/FileVersion.h"
#include "saving/FolderMedium.h"

#include <QBuffer>
#include <QFile>
#include <QString>

#include <memory>

class GuardedSaveFile;

class MIMEFile : public MIMEFileEnums
{
public:
    MIMEFile();
    virtual ~MIMEFile();
    MIMEFile(const MIMEFile&) = delete;
    MIMEFile& operator=(const MIMEFile&) = delete;

    // Opens the file for reading and reads the first line and the root's
    // header block; answers the root's description, or an empty text when a
    // root existed already.
    QByteArray openHeader(const QString& path);
    // As openHeader, reading the whole tree of header blocks. A shared lock
    // on the file is held while it is read where it is free.
    void openForRead(const QString& path);
    // The file opened for reading was held by a writer's lock (a save
    // writing it in place): what was read may be half of it.
    bool writerSeen() const { return mWriterSeen; }
    // As openForRead, for a small file: it is read whole, once, into memory,
    // its digest taken on the way (see version()), and the tree read from
    // there. Throws where the file changed while it was read.
    void openWholeForRead(const QString& path);
    // Starts a new file at the path. Nothing at the path changes until
    // writeFile has written everything; an unfinished write is discarded.
    // With a known version of the file there (as this program last read or
    // wrote it), writeFile replaces only a file that still holds its bytes.
    void openForWrite(const QString& path, const FileVersion& replaces = FileVersion());
    // The root, or a new multipart child of the root when one exists.
    MIMEFileEntity* createRoot(const QByteArray& description, int rank);
    MIMEFileEntity* findEntity(const QByteArray& description) const;
    // The entity with its body read; throws "Could not find MIME header: %1"
    // when the tree lacks it, null without a tree.
    MIMEFileEntity* entity(const QByteArray& description);
    // Sorts and writes the tree, then puts the new file in place of the old.
    // Throws FileChangedException, nothing replaced, where the file at the
    // path no longer holds the version given to openForWrite.
    void writeFile(const QString& path);
    // Closes the file and keeps the tree; an unfinished write is discarded.
    void close();
    // Closes the file and forgets the tree, for a reader that reads again.
    void clear()
    {
        close();
        mRoot.reset();
    }

    MIMEFileEntity* root() const { return mRoot.get(); }
    // The container's file as opened for reading.
    QFile* file() { return &mFile; }
    const QString& fileName() const { return mFileName; }
    int majorVersion() const { return mMajorVersion; }
    int minorVersion() const { return mMinorVersion; }
    int buildNumber() const { return mBuildNumber; }
    // The file as it was when opened for reading, or as writeFile put it in
    // place (also where the save then failed: the file there is this one): for
    // a document that must later tell whether someone changed it. Unknown
    // after a write that put nothing in place.
    const FileVersion& version() const { return mVersion; }
    // For a reader that took the digest of the file opened for reading
    // while it read it.
    void setVersion(const FileVersion& version) { mVersion = version; }

private:
    void openReadable(const QString& path);
    void noteWriter();
    void readHeader(bool headerOnly);
    void readChildren(MIMEFileEntity* entity, int depth, QByteArray* foreign);
    // Throws one of the container's damage texts with the file's name.
    [[noreturn]] void throwDamaged(const char* what) const;

    std::unique_ptr<MIMEFileEntity> mRoot;
    QFile mFile;
    // The file read whole (openWholeForRead), and what the tree is read from.
    QBuffer mBuffer;
    QIODevice* mDevice = &mFile;
    std::unique_ptr<GuardedSaveFile> mSaveFile;
    QString mFileName;
    int mMajorVersion = 3;
    int mMinorVersion = 0;
    int mBuildNumber = 0;
    FileVersion mVersion;
    bool mWriterSeen = false;
};

// Throws "The folder '%1' no longer exists." when the folder the file goes
// into is not there. Writers make no folders: those the program owns are made
// by their owners, the others by the user.
void requireParentFolder(const QString& path);

// The file system the folder of path lies on now. Where it is known both then
// and now and another than known (the file's share or stick no longer mounted,
// its empty mount point left on the disk below), throws "The disk, card or
// network share that held '%1' is no longer there." A save of a file the
// program read or wrote goes onto the medium it lives on, or nowhere.
FolderMedium requireSameMedium(const QString& path, const FolderMedium& known);
