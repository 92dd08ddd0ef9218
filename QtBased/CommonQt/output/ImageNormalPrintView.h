// The document image with its overlays fitted into one page, keeping its
// aspect ratio, centred.
#pragma once

#include "output/ImagePrintView.h"

class ImageNormalPrintView : public ImagePrintView
{
    Q_OBJECT

public:
    ImageNormalPrintView(ApplicationWindow* applicationWindow, int pageFrame, int frameStyle,
                         QWidget* parent = nullptr);

    int pageCount() const override { return 1; }
    int currentPage() const override { return 1; }
    void setCurrentPage(int) override {}
    void updateScene() override;
};
