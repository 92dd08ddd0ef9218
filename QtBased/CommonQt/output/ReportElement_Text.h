// A paragraph of plain text in one size and weight. The text is inserted as
// text, never read as markup, so whatever a user typed shows as typed.
#pragma once

#include "output/ReportElementIF.h"

#include <QString>

class ReportElement_Text : public ReportElementIF
{
public:
    ReportElement_Text(const QString& text, int pointSize, bool bold, bool italic);
    ~ReportElement_Text() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

    Qt::Alignment alignment() const { return mAlignment; }
    void setAlignment(Qt::Alignment alignment) { mAlignment = alignment; }
    QString text() const { return mText; }

private:
    QString mText;
    int mPointSize;
    bool mBold;
    bool mItalic;
    Qt::Alignment mAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};
