// The printed pages of a document image with its overlays, as the active
// document window shows them, and the print job shared by its layouts.
#pragma once

#include "output/PrintView.h"

class ImagePrintView : public PrintView
{
    Q_OBJECT

public:
    // frameStyle 0: no frame around the image; 1: a hairline rectangle (one
    // device pixel at any scale); 2: a solid black line 1.0 wide.
    ImagePrintView(ApplicationWindow* applicationWindow, int pageFrame, int frameStyle, QWidget* parent = nullptr);

    using PrintView::print;
    // Checks that a paper printer is ready (a PDF file needs no printer),
    // then prints every page. The printer gets its settings back.
    PrintResult print() override;
    QSize imageAreaSize() const override;

    int frameStyle() const { return mFrameStyle; }
    // The page area the image (or the tile) covers on the current page;
    // empty when nothing was placed.
    QRectF placedImageRect() const { return mPlacedRect; }

protected:
    // The frame of the chosen style around the placed image.
    void addImageFrame(const QRectF& rect);

    int mFrameStyle;
    int mImageAreaWidth = -1;
    int mImageAreaHeight = -1;
    QRectF mPlacedRect;
};
