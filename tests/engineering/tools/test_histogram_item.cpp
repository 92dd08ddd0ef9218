// The histogram item drawn onto an image through fixed scale maps.
#include "tools/HistogramItem.h"

#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Six unit intervals over 600 pixels, values 0..10 over 200 pixels (0 at the bottom).
QImage drawn(const QVector<double>& values)
{
    HistogramItem item(QStringLiteral("bars"));
    item.setColor(Qt::blue);
    QVector<QwtIntervalSample> data;
    for (int i = 0; i < values.size(); ++i)
        data.append(QwtIntervalSample(values[i], i, i + 1));
    item.setData(data);
    QwtScaleMap xMap, yMap;
    xMap.setScaleInterval(0, 6);
    xMap.setPaintInterval(0, 600);
    yMap.setScaleInterval(0, 10);
    yMap.setPaintInterval(200, 0);
    QImage image(620, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    item.draw(&painter, xMap, yMap, QRectF(image.rect()));
    return image;
}

bool painted(const QImage& image, int x, int y)
{
    return image.pixel(x, y) != QColor(Qt::white).rgb();
}

TEST(HistogramItem, TouchingBarsKeepAPixelAndZeroDrawsNothing)
{
    // Bars 0 and 1 touch, 4 and 5 are the last two; bar 3 is 0. Row 70 lies
    // above the 5-high bars (top at 100) and inside the 8-high ones (top at 40).
    const QImage image = drawn({8, 5, 5, 0, 8, 5});
    struct Case { int x; bool painted; const char* why; };
    const Case cases[] = {
        {50, true, "inside the first bar"},
        {99, true, "right edge of the first bar, one short"},
        {100, false, "where the unshortened first bar would end"},
        {499, true, "inside the fifth bar"},
        {500, true, "the last two bars are not shortened"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(painted(image, c.x, 70), c.painted) << c.why;
    for (int x = 302; x < 399; ++x)
        ASSERT_FALSE(painted(image, x, 150)) << "zero bar at " << x;
    EXPECT_TRUE(painted(image, 250, 150));
}

TEST(HistogramItem, BoundingRectReachesTheBaseline)
{
    HistogramItem item;
    EXPECT_FALSE(item.boundingRect().isValid());
    item.setData({QwtIntervalSample(4, 0, 1), QwtIntervalSample(7, 1, 3)});
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 3, 7));
    item.setData({QwtIntervalSample(4, 0, 1), QwtIntervalSample(4, 1, 3)});
    EXPECT_EQ(item.boundingRect(), QRectF(0, 4, 3, 0));
    EXPECT_EQ(item.rtti(), QwtPlotItem::Rtti_PlotHistogram);
}

} // namespace
