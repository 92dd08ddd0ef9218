// A picture in the report. The element keeps the pixmap and hands the document
// a copy under its resource name each time it is written, so it can be
// written into any number of documents.
#pragma once

#include "output/ReportElementIF.h"

#include <QPixmap>
#include <QTextImageFormat>
#include <QUrl>

class ReportElement_ImageFmt : public ReportElementIF
{
public:
    // The format carries the resource name and the size in document units.
    ReportElement_ImageFmt(const QPixmap& image, const QUrl& resourceName, const QTextImageFormat& format);
    ~ReportElement_ImageFmt() override;

    void render(QTextCursor& cursor, ProgressDialog* progress) override;

    Qt::Alignment alignment() const { return mAlignment; }
    void setAlignment(Qt::Alignment alignment) { mAlignment = alignment; }
    const QPixmap& image() const { return mImage; }
    QUrl resourceName() const { return mResourceName; }
    QTextImageFormat imageFormat() const { return mFormat; }

private:
    QPixmap mImage;
    QUrl mResourceName;
    QTextImageFormat mFormat;
    Qt::Alignment mAlignment = Qt::AlignLeft;
};
