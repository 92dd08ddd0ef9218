// The "Image Overview" tool window: a thin shell around the overview
// navigator, which follows the active document window on its own.
#pragma once

#include <QWidget>

class ApplicationWindow;
class ImageOverviewView;

class ImageOverviewWindow : public QWidget
{
    Q_OBJECT

public:
    ImageOverviewWindow(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);

    ImageOverviewView* view() const { return mView; }

private:
    ImageOverviewView* mView = nullptr;
};
