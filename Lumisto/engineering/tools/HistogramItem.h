// A plot item that draws interval data as a histogram: one filled bar per
// interval, rising from the baseline 0 to the interval's value, bevelled with
// a lighter and a darker shade of the bar colour. Touching bars on the same
// side of the baseline keep one pixel between them so they read as separate.
#pragma once

#include <qwt_plot_item.h>
#include <qwt_samples.h>

#include <QColor>
#include <QRect>
#include <QVector>

#include <memory>

class HistogramItem : public QwtPlotItem
{
public:
    explicit HistogramItem(const QString& title = QString());
    ~HistogramItem() override;

    void setData(const QVector<QwtIntervalSample>& data);
    const QVector<QwtIntervalSample>& data() const;

    // An equal colour changes nothing; another one repaints.
    void setColor(const QColor& color);
    QColor color() const;

    int rtti() const override;
    QRectF boundingRect() const override;
    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;

protected:
    virtual void drawBar(QPainter* painter, Qt::Orientation orientation, const QRect& rect) const;

private:
    struct PrivateData;
    std::unique_ptr<PrivateData> d;
};
