// Four intensity profiles through the centre of channel 0 of every open
// document (both diagonals, a horizontal and a vertical band), optionally
// normalised to each image's centre pixel, with symmetric reference lines and
// a text export of every curve.
#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class ApplicationWindow;
class QColor;
class QwtPlotMarker;
class ScanDataItem;

namespace Ui {
class ImageProfileWindow;
}

class ImageProfileWindow : public QWidget
{
    Q_OBJECT

public:
    enum Kind { Vertical = 0, Horizontal = 1, AntiDiagonal = 2, Diagonal = 3 };

    explicit ImageProfileWindow(ApplicationWindow* app, QWidget* parent = nullptr);
    ~ImageProfileWindow() override;

    class Plot* plot() const;
    const QList<QwtPlotMarker*>& markers() const { return mMarkers; }

    // The samples and abscissae of one profile of a document's channel 0;
    // positions outside the image are clamped to it.
    static void profile(const ScanDataItem& document, Kind kind, QVector<double>& xs, QVector<double>& ys);

public slots:
    void onGridBox(bool on);
    void onNormBtn(bool on);
    void onExport();

private:
    void buildCurves(bool normalise);
    void addProfile(const QString& name, const QColor& color, double normalisation, Kind kind);

    std::unique_ptr<Ui::ImageProfileWindow> ui;
    ApplicationWindow* mApp = nullptr;
    QList<QwtPlotMarker*> mMarkers;
    double mMinX = 0.0;
    double mMaxX = 0.0;
};
