// A dialog around one Plot, for the engineering tools: they add their curves
// to plot() and show it. "Export" appends the curves as tab-separated text to
// a file, "Clipboard" puts a picture of the plot on the clipboard.
#pragma once

#include <QDialog>
#include <QImage>

class Plot;

class PlotDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PlotDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PlotDialog() override;

    Plot* plot() const { return mPlot; }
    // The picture "Clipboard" puts on the clipboard: the plot on a
    // transparent background, without the canvas frame, its grid in greys
    // that show on a white page.
    QImage plotImage() const;

public slots:
    void onExport();
    void onClipboard();

private:
    Plot* mPlot = nullptr;
};
