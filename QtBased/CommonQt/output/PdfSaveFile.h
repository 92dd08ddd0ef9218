// Puts a PDF in place of a file only when the whole of it reached the disk.
// The printer writes into a temporary file beside the target; the PDF engine
// ignores failed writes (a full disk cuts the file short and the print still
// "succeeds"), so commit() checks that the print ended cleanly and that the
// file on disk ends with its trailer, whose cross-reference table lies inside
// the file, syncs it and renames it over the target. Otherwise the target is
// left as it was and the temporary file goes.
#pragma once

#include <QString>

#include <memory>

class QTemporaryFile;

class PdfSaveFile
{
public:
    explicit PdfSaveFile(const QString& target);
    ~PdfSaveFile();

    PdfSaveFile(const PdfSaveFile&) = delete;
    PdfSaveFile& operator=(const PdfSaveFile&) = delete;

    // Makes the temporary file; false when the target's folder cannot take one.
    bool open();
    // Where the printer is to write; empty before open().
    QString partialFileName() const;
    // True when the file was whole and now stands at the target.
    bool commit(bool printEndedCleanly);

    // A PDF whose end is its trailer ("startxref", an offset, "%%EOF") and
    // whose offset leads to the cross-reference table inside the file.
    static bool isCompletePdf(const QString& path);

private:
    QString mTarget;
    std::unique_ptr<QTemporaryFile> mPartial;
};
