// Puts a PDF in place of a file the way every other file is replaced: a new
// file beside the target, renamed over it only when whole. The printer opens
// its output by name, so it is given a name for the new file's own open
// descriptor. The file it writes has the old file's mode (a new one the
// user's umask), goes to the target of a symbolic link (unless another user
// put the link in a shared folder: see saveDestination()), and is refused
// when the target is read-only. The PDF engine ignores failed writes (a full
// disk cuts the file short and the print still "succeeds"), so commit() also
// checks that the print ended cleanly and that the file on disk ends with its
// trailer, whose cross-reference table lies inside the file, and syncs it
// before the rename. Otherwise the target is left as it was, nothing stays
// beside it, and errorString() says why.
//
// The new file has no name while it is written, where the file system allows
// it, so a save that is killed leaves nothing behind. Elsewhere it has a
// hidden name that only this program makes (temporaryFileName()); the next
// save into the folder takes such a leftover away. A file under any other
// name is never touched, whatever it holds.
#pragma once

#include <QString>

class PdfSaveFile
{
public:
    // How the new file is made while it is written. Named is what a file
    // system without unnamed files gives, and lets tests take that way too.
    enum class Temporary { UnnamedWherePossible, Named };

    explicit PdfSaveFile(const QString& target, Temporary temporary = Temporary::UnnamedWherePossible);
    // An uncommitted new file goes; the target stays as it was.
    ~PdfSaveFile();

    PdfSaveFile(const PdfSaveFile&) = delete;
    PdfSaveFile& operator=(const PdfSaveFile&) = delete;

    // Clears away leftovers of killed saves beside the target (and beside the
    // end of its links): files under a name of temporaryFileName()'s form,
    // regular, ours, with no second name, untouched for a while and not
    // locked by a save that is still writing. Then opens the new file; false
    // when the target cannot be replaced (errorString() says why).
    bool open();
    // Where the printer is to write; empty before open().
    QString partialFileName() const;
    // True when the file was whole and now stands at the target.
    bool commit(bool printEndedCleanly);
    // Why open() or commit() failed, for the user.
    QString errorString() const;

    // A PDF whose end is its trailer ("startxref", an offset, "%%EOF") and
    // whose offset leads to the cross-reference table inside the file.
    static bool isCompletePdf(const QString& path);

    // A new, random name of the form that only a PDF save gives its new file:
    // hidden, marked with the program's name, and no other file is taken for
    // one of them.
    static QString temporaryFileName();

private:
    // Renames the new file over the target's end; false with mError set.
    bool putInPlace(const QString& folder);
    // Closes the new file and, while uncommitted, takes it away.
    void discard();

    QString mTarget;
    Temporary mTemporary;
    // The end of the target's links, which the new file replaces.
    QString mWritten;
    // The new file's name while it has one.
    QString mNamed;
    int mFd = -1;
    // The mode the new file has once in place: the old file's, or for a new
    // name the one it was made with under the umask.
    int mFinalMode = 0;
    QString mError;
};
