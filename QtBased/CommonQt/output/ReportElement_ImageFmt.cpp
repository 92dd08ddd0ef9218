/*
 * Writes a picture in a paragraph of its own, then opens a paragraph with the block format from
 * before the picture for whatever follows.
 */
#include "output/ReportElement_ImageFmt.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

ReportElement_ImageFmt::ReportElement_ImageFmt(const QPixmap& image, const QUrl& resourceName,
                                               const QTextImageFormat& format)
    : mImage(image), mResourceName(resourceName), mFormat(format)
{
}

ReportElement_ImageFmt::~ReportElement_ImageFmt() = default;

void ReportElement_ImageFmt::render(QTextCursor& cursor, ProgressDialog*)
{
    QTextFrame* frame = cursor.currentFrame();
    cursor.insertBlock();
    QTextBlockFormat aligned = cursor.blockFormat();
    const QTextBlockFormat before = cursor.blockFormat();
    aligned.setAlignment(mAlignment);
    cursor.setBlockFormat(aligned);
    // The image format refers to the picture by name, so the document must hold the pixmap under
    // that name to draw it.
    cursor.document()->addResource(QTextDocument::ImageResource, mResourceName, mImage);
    cursor.insertImage(mFormat, QTextFrameFormat::InFlow);
    // Text after the picture is no longer aligned like the picture.
    cursor.setPosition(frame->lastPosition());
    cursor.insertBlock();
    cursor.setBlockFormat(before);
}
