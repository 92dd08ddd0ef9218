// The mouse tool of the quantity tool boxes: a press on a band item of the
// image names that band (its lane frame, lane and band ids) and where on the
// screen the press was. It only listens: the press goes on to the view and
// the items, so the tool never gets in the way of selecting or panning.
#pragma once

#include "views/ImageViewHandler.h"

#include <QPoint>

class ApplicationWindow;
class DocumentWindow;

class QuantityImageHandler : public ImageViewHandler
{
    Q_OBJECT

public:
    static constexpr int kId = 108;

    explicit QuantityImageHandler(DocumentWindow* window);
    ~QuantityImageHandler() override;

    DocumentWindow* documentWindow() const { return mWindow; }

    // Replaces any quantity tool on the window's zoom view by a new one and
    // returns it; null when the window has no view.
    static QuantityImageHandler* install(ApplicationWindow* applicationWindow, DocumentWindow* window);
    // Removes (and deletes) the window's quantity tool; nothing for a null window.
    static void remove(ApplicationWindow* applicationWindow, DocumentWindow* window);

    bool mousePressEvent(QMouseEvent* event) override;

signals:
    void bandClicked(int laneFrameId, int laneId, int bandId, QPoint globalPos);

private:
    DocumentWindow* mWindow;
};
