// One printed page of a document window's 3-D view: the relief drawn off
// screen on white at 150 dots per inch of paper and scaled onto the page
// under its title.
#pragma once

#include "output/PrintView.h"

#include <QPointer>

class View3DWidget;

class View3DPrintView : public PrintView
{
    Q_OBJECT

public:
    View3DPrintView(ApplicationWindow* applicationWindow, View3DWidget* view, const QString& title, int pageFrame,
                    QWidget* parent = nullptr);

    int pageCount() const override { return 1; }
    int currentPage() const override { return 1; }
    void setCurrentPage(int) override {}
    using PrintView::print;
    // Prints the page; the callers check the printer first.
    PrintResult print() override;
    void updateScene() override;

    // The size the relief was drawn at for the page; empty when it could not be drawn.
    QSize renderedSize() const { return mRenderedSize; }
    QRectF placedRect() const { return mPlacedRect; }

    // The drawing size for a viewport on a printable page at a printer
    // resolution: 150 dots per inch of paper along the side that limits.
    static QSize renderSize(const QSizeF& viewport, const QSizeF& page, double resolution);

private:
    QPointer<View3DWidget> mView;
    QString mPageTitle;
    QSize mRenderedSize;
    QRectF mPlacedRect;
};
