/*
 * Draws an accumulation series as a bar whose full width stands for the time from 0 to the last
 * image. setSequence() stores the numbers and asks for a repaint, and paintEvent() turns times
 * into pixels with the help of imageTime(). When there is room, each image gets a segment, a tick
 * and a number; otherwise a single middle image stands for those between the first and the last.
 */
#include "protocols/ui/SamSequenceWidget.h"

#include <QFontMetrics>
#include <QPainter>

SamSequenceWidget::SamSequenceWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setMinimumSize(220, 35);
}

SamSequenceWidget::~SamSequenceWidget() = default;

void SamSequenceWidget::setSequence(int first, int last, int number)
{
    mFirst = first;
    mLast = last;
    mNumber = number;
    update();
}

double SamSequenceWidget::imageTime(int k) const
{
    // A single image has no spacing, and the formula below would divide by zero.
    if (mNumber < 2)
        return mFirst;
    // The images are evenly spaced: with first 10, last 50 and 5 images the step is 10, so image 3
    // lies at 30.
    return mFirst + double(mLast - mFirst) * (k - 1) / (mNumber - 1);
}

void SamSequenceWidget::paintEvent(QPaintEvent*)
{
    // Besides leaving the bar blank, this keeps mLast from being a zero divisor below.
    if (mFirst == 0 || mLast == 0 || mNumber == 0)
        return;
    const int W = width() - 1;
    const int H = height() - 1;
    QPainter painter(this);
    QFont font(QStringLiteral("Arial"), 7);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const QString one = tr("1");
    const int th = metrics.boundingRect(one).height();
    const QString seconds = tr(" Sec");

    const int top = th + 2;
    const int bottom = H - 1 - th;
    painter.drawRect(QRect(QPoint(0, th + 1), QPoint(W - 1, H - 1 - th)));
    auto fill = [&](int from, int to, const QColor& color) {
        // Two images that fall on the same pixel leave an empty segment, which is skipped.
        if (to >= from)
            painter.fillRect(QRect(QPoint(from, top), QPoint(to, bottom)), color);
    };
    auto centred = [&](int x, int baseline, const QString& text) {
        painter.drawText(x - metrics.boundingRect(text).width() / 2, baseline, text);
    };
    auto tick = [&](int x) { painter.drawLine(x, top, x, bottom); };

    // Whole-number scaling: at W = 219, a first time of 10 and a last of 50 give pixel 43.
    const int x1 = mFirst * W / mLast;
    fill(1, x1, QColor(150, 150, 150));
    tick(x1);
    centred(x1, th, one);
    centred(x1, H, QString::number(mFirst) + seconds);

    const QString count = QString::number(mNumber);
    painter.drawText(W - metrics.boundingRect(count).width(), th, count);
    const QString lastText = QString::number(mLast) + seconds;
    painter.drawText(W - metrics.boundingRect(lastText).width(), H, lastText);

    if (mNumber <= 2)
        return;
    const int tw = metrics.boundingRect(count).width();
    // Counts the slots, each two labels wide, that fit to the right of the first image, less one.
    // W = 219, x1 = 43 and a label 6 wide give 176 / 12 - 1 = 13, so 5 images are drawn one by one
    // and 20 are not.
    const int s = tw > 0 ? (W - x1) / (2 * tw) - 1 : 0;
    auto at = [&](double t) { return static_cast<int>(W * t / mLast); };
    if (s > mNumber - 1) {
        // Each pass fills the stretch from image i + 1 to image i + 2. The loop ends at the last
        // image but one, as the last number is already drawn at the right edge.
        for (int i = 0; i <= mNumber - 3; ++i) {
            const double from = imageTime(i + 1);
            const double to = imageTime(i + 2);
            // The segments grow lighter to the right: 5 images give the greys 171, 192 and 213.
            const int grey = 150 + 105 * (i + 1) / mNumber;
            fill(static_cast<int>(W * from / mLast + 1), at(to), QColor(grey, grey, grey));
            tick(at(to));
            centred(at(to), th, QString::number(i + 2));
        }
    } else {
        const int middle = (mNumber + 1) / 2;
        const int x = at(imageTime(middle));
        fill(x1 + 1, x, QColor(200, 200, 200));
        tick(x);
        centred(x, th, QString::number(middle));
    }
}
