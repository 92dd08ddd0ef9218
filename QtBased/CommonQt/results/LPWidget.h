// The lane profile plot: the profile view with the relative-front axis under
// it and the intensity axis at its left. It owns the view and the controller.
// Reports take an off-screen picture of it (renderProfilePixmap).
#pragma once

#include "results/LPController.h"

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QWidget>

class ApplicationWindow;
class LPView;
class LPWindow;
class ScanDataItem;

class LPWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kNumberOfXLabels = 5;
    static constexpr int kTickLength = 5;
    static constexpr int kTickTextGap = 3;
    static constexpr int kTitleGap = 18;

    LPWidget(ApplicationWindow* applicationWindow, LPWindow* window, bool snapshot, QWidget* parent = nullptr);
    ~LPWidget() override;

    LPView* view() const { return mView; }
    LPController* controller() const { return mController; }
    const ScaleParameters_t& yScale() const { return mYScale; }

    // The label step of the intensity axis for a visible range.
    static int yLabelStep(double range);
    // The texts and view pixels of the axis labels for the current scales.
    QStringList xLabels() const;
    QStringList yLabels() const;

    // A picture of the profile of one lane for a report: no scroll bar, no
    // cursor line, the whole lane, in a black frame. The caller owns it.
    static QPixmap* renderProfilePixmap(ApplicationWindow* applicationWindow, ScanDataItem* document,
                                        int32_t frameId, int32_t laneId, const QSize& size);

public slots:
    void onUpdateScales(ScaleParameters_t x, ScaleParameters_t y);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect plotRect() const;
    QString intensityTitle() const;
    void drawXAxis(QPainter& painter, const QRect& r) const;
    void drawXTick(QPainter& painter, const QRect& r, int x, const QString& text) const;
    void drawYAxis(QPainter& painter, const QRect& r) const;
    void drawYTick(QPainter& painter, const QRect& r, int y, const QString& text) const;
    static QFont axisFont();
    static QFont titleFont();
    // Below the plot's bottom edge: the baselines of the "R" and of its
    // subscript "f", and the depth that the axis with its title takes.
    struct XTitlePlace
    {
        int titleBaseline;
        int subscriptBaseline;
        int depth;
    };
    static XTitlePlace xTitlePlace();

    ScaleParameters_t mXScale;
    ScaleParameters_t mYScale;
    LPView* mView = nullptr;
    LPController* mController = nullptr;
};
