/*
 * Writes one string as a new paragraph with its own alignment and font, then moves the cursor to
 * the end of the frame for the next element.
 */
#include "output/ReportElement_Text.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextFrame>

ReportElement_Text::ReportElement_Text(const QString& text, int pointSize, bool bold, bool italic)
    : mText(text), mPointSize(pointSize), mBold(bold), mItalic(italic)
{
}

ReportElement_Text::~ReportElement_Text() = default;

void ReportElement_Text::render(QTextCursor& cursor, ProgressDialog*)
{
    QTextFrame* frame = cursor.currentFrame();
    cursor.insertBlock();
    // The new block keeps what the previous paragraph set, such as its margins; only the alignment
    // is replaced.
    QTextBlockFormat block = cursor.blockFormat();
    block.setAlignment(mAlignment);
    cursor.setBlockFormat(block);
    // A fresh format, so nothing of the previous block (bold, size) carries over.
    QTextCharFormat format;
    format.setFontPointSize(mPointSize);
    format.setFontWeight(mBold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(mItalic);
    cursor.insertText(mText, format);
    cursor.setPosition(frame->lastPosition());
}
