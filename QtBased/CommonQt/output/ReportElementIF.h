// One element of the image report: a heading, a rule, a picture, a table or a
// section that reads the document. Each element writes itself at a cursor of
// the report's rich-text document and never clears or lays out the document,
// so the same element can be written again into a fresh document.
#pragma once

class ProgressDialog;
class QTextCursor;

class ReportElementIF
{
public:
    ReportElementIF();
    virtual ~ReportElementIF();

    ReportElementIF(const ReportElementIF&) = delete;
    ReportElementIF& operator=(const ReportElementIF&) = delete;

    // The progress dialog may be null; only the lane and band section uses it.
    virtual void render(QTextCursor& cursor, ProgressDialog* progress) = 0;
    // A tag for the element's owner; writing does not depend on it.
    virtual int sectionId() const;
    virtual void setSectionId(int id);

private:
    int mSectionId = 0;
};
