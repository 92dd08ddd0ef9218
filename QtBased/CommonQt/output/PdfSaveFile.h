// Puts a PDF in place of a file the way every other file is replaced (see
// SafeSave): a new file, put in place only when whole (renamed over the old
// one, or written into it), refused for a read-only target or another user's
// link in a shared folder. What is the PDF's own: the printer opens its output
// by name, so it is given a name for the new file's own open descriptor; and the PDF engine
// ignores failed writes (a full disk cuts the file short and the print still
// "succeeds"), so commit() also checks that the print ended cleanly and that
// the file on disk ends with its trailer, whose cross-reference table lies
// inside the file. Otherwise the target is left as it was, nothing stays
// beside it, and errorString() says why.
#pragma once

#include "saving/SafeSave.h"

#include <QString>

class PdfSaveFile
{
public:
    // How the new file is made while it is written. Named is what a file
    // system without unnamed files gives, and lets tests take that way too.
    using Temporary = SafeSave::Temporary;

    explicit PdfSaveFile(const QString& target, Temporary temporary = Temporary::UnnamedWherePossible);

    PdfSaveFile(const PdfSaveFile&) = delete;
    PdfSaveFile& operator=(const PdfSaveFile&) = delete;

    // Opens the new file the way every save does (see SafeSave), writable by
    // its owner for the printer whatever the umask; false when the target
    // cannot be replaced (errorString() says why).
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

    // A new, random name of the form that only a save gives its new file.
    static QString temporaryFileName() { return SafeSave::temporaryFileName(); }

private:
    SafeSave mSave;
};
