// Puts a PDF in place of a file the way every other file is replaced: through
// a QSaveFile and the checked save-file writes. The printer opens its output
// by name, so it is given a name for the save file's own open descriptor; the
// file it writes has the old file's mode (a new one the user's umask), goes
// to the target of a symbolic link, and is refused when the target is
// read-only. The PDF engine ignores failed writes (a full disk cuts the file
// short and the print still "succeeds"), so commit() also checks that the
// print ended cleanly and that the file on disk ends with its trailer, whose
// cross-reference table lies inside the file. Otherwise the target is left as
// it was, nothing stays beside it, and errorString() says why.
#pragma once

#include <QString>

#include <memory>

class QSaveFile;

class PdfSaveFile
{
public:
    explicit PdfSaveFile(const QString& target);
    ~PdfSaveFile();

    PdfSaveFile(const PdfSaveFile&) = delete;
    PdfSaveFile& operator=(const PdfSaveFile&) = delete;

    // Clears away this target's stale temporary files, then opens the new
    // file; false when the target cannot be replaced (errorString() says why).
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

    // Removes what a save of target that never finished left beside it: files
    // named like the temporary files of a PDF save of that target (".name.XXXXXX",
    // or "name.XXXXXX" while it holds no whole PDF), regular, ours, untouched
    // for a while and not locked by a save that is still writing. Returns how
    // many went.
    static int removeStaleTemporaryFiles(const QString& target);

private:
    QString mTarget;
    std::unique_ptr<QSaveFile> mFile;
    QString mError;
};
