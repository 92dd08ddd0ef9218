/*
 * Draws a distribution's counts as one vertical bar per pixel column. The setters only store their
 * value and ask for a repaint; each paint resamples the borrowed distribution to the current
 * width, so a resize needs no extra step. The distribution must outlive its use here or be
 * replaced with null first.
 */
#include "views/DistributionHistogramWidget.h"

#include "image/PixelDistribution.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

DistributionHistogramWidget::DistributionHistogramWidget(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(1, 1, 1, 1);
}

void DistributionHistogramWidget::setDistribution(OstrelNative::PixelDistribution* distribution)
{
    mDistribution = distribution;
    update();
}

void DistributionHistogramWidget::setLogScale(bool on)
{
    mLogScale = on;
    update();
}

void DistributionHistogramWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!mDistribution)
        return;
    const int n = width();
    if (n <= 0)
        return;
    std::vector<uint32_t> bins(static_cast<std::size_t>(n), 0u);
    if (!mDistribution->resample(bins.data(), n, 0.0f, 1.0f))
        return;

    const uint32_t largest = *std::max_element(bins.begin(), bins.end());
    // Adding 1 keeps the logarithm defined at 0: counts of 0, 9 and 999 give 0, 1 and 3.
    const double top = mLogScale ? std::log10(static_cast<double>(largest) + 1.0) : static_cast<double>(largest);

    // Room at the top for a small label line, as tall as a 6-point text.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(6);
    const QFontMetrics metrics(font, this);
    const int reserve = metrics.ascent() + metrics.descent() + 1;
    const int bottom = height() - 1;
    // With a bottom of 49 and a reserve of 10, the largest bar ends at about row 10. The 0 avoids
    // a division by zero when all bins are empty.
    const float scale = top > 0.0 ? static_cast<float>((bottom - reserve) / top) : 0.0f;

    painter.fillRect(rect(), Qt::lightGray);
    painter.setPen(Qt::black);
    for (int i = 0; i < n; ++i) {
        const uint32_t c = bins[static_cast<std::size_t>(i)];
        // A zero count would still draw a dot on the bottom row.
        if (c == 0)
            continue;
        const double v = mLogScale ? std::log10(static_cast<double>(c) + 1.0) : static_cast<double>(c);
        const int end = static_cast<int>(bottom - scale * v);
        painter.drawLine(i, bottom, i, end);
    }
}
