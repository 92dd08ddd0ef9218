/*
 * Lays out the profile view and draws the two axes in the margins around it. Changes in the view
 * go by signal to the controller, whose updateScales comes back to onUpdateScales; that stores
 * both scales and asks for a repaint, and paintEvent draws from the stored values. The scales hold
 * pixels of the plot, which the drawing code moves into the widget through plotRect. A report
 * picture runs the same widget off screen, where the order of showing, laying out and zooming
 * matters.
 */
#include "results/LPWidget.h"

#include "results/LPView.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Registering the type under this name lets queued connections carry it as a signal argument.
const int kRegistered = qRegisterMetaType<ScaleParameters_t>("ScaleParameters_t");

} // namespace

LPWidget::LPWidget(ApplicationWindow* applicationWindow, LPWindow* window, bool snapshot, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(kRegistered)
    mView = new LPView(snapshot, this);
    auto* layout = new QVBoxLayout(this);
    // Room under the plot for the tick labels and the "Rf" title whole, also
    // with a report's frame drawn along the bottom of a picture of it.
    constexpr int kBelowView = 10;
    constexpr int kFrameRoom = 4;
    // The spacing under the view already gives 10 pixels, so the margin adds only the rest: a
    // depth of 41 gives 41 + 4 - 10 = 35, 45 in all. The left margin holds the intensity labels
    // and title.
    layout->setContentsMargins(60, 0, 10, std::max(20, xTitlePlace().depth + kFrameRoom - kBelowView));
    layout->setSpacing(0);
    layout->addWidget(mView);
    layout->addSpacing(kBelowView);

    // The controller takes the view, so the view has to exist first.
    mController = new LPController(applicationWindow, window, mView, this);
    connect(mView, &LPView::viewChanged, mController, &LPController::onViewChanged);
    connect(mView, &LPView::cursorPositionChanged, mController, &LPController::onCursorChanged);
    connect(mView, &LPView::zoomChanged, mController, &LPController::onViewZoomChanged);
    connect(mView, &LPView::viewResized, mController, &LPController::onViewResized);
    connect(mView, &LPView::localViewChanged, mController, &LPController::onRedrawForLocal);
    connect(mController, &LPController::updateScales, this, &LPWidget::onUpdateScales);
}

LPWidget::~LPWidget()
{
    // The controller's scene lives in the view: it goes first.
    delete mController;
    // Deleting the controller also takes it out of the widget's children, so it is not deleted
    // again; intensityTitle copes with the null.
    mController = nullptr;
}

void LPWidget::onUpdateScales(ScaleParameters_t x, ScaleParameters_t y)
{
    mXScale = x;
    mYScale = y;
    // Only schedules a paint, so several scale changes in a row can end in one redraw.
    update();
}

QFont LPWidget::axisFont()
{
    return QFont(QStringLiteral("Arial"), 8);
}

QFont LPWidget::titleFont()
{
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold);
    font.setPointSize(font.pointSize() - 2);
    return font;
}

// Stacks tick, gap, label line and title downwards. With a label height of 13, a title ascent of
// 11 and height of 14, and a subscript descent of 2, the baselines are 34 and 38 and the depth 41.
// The constructor reserves room by it and drawXAxis draws by it, so both must use the same fonts.
LPWidget::XTitlePlace LPWidget::xTitlePlace()
{
    const QFontMetrics labels(axisFont());
    const QFontMetrics title(titleFont());
    QFont subscriptFont = titleFont();
    subscriptFont.setPointSize(std::max(1, subscriptFont.pointSize() - 2));
    const QFontMetrics subscript(subscriptFont);
    XTitlePlace place{};
    place.titleBaseline = kTickLength + kTickTextGap + labels.height() + 2 + title.ascent();
    place.subscriptBaseline = place.titleBaseline + title.height() / 3;
    place.depth = place.subscriptBaseline + subscript.descent() + 1;
    return place;
}

QRect LPWidget::plotRect() const
{
    // The height includes the view's scroll bar, so the x axis starts below the bar.
    return QRect(mView->x(), 0, mView->width(), mView->height());
}

// Wider ranges get wider steps: 5000 gives 1000, 60000 gives 7500. The result is always positive,
// which the loop in yLabels needs to end.
int LPWidget::yLabelStep(double r)
{
    if (r <= 799)
        return 100;
    if (r <= 1499)
        return 200;
    if (r < 3999)
        return 500;
    if (r < 7999)
        return 1000;
    if (r < 15999)
        return 2000;
    if (r < 39999)
        return 5000;
    if (r < 74999)
        return 7500;
    if (r < 79999)
        return 10000;
    return 20000;
}

QStringList LPWidget::xLabels() const
{
    QStringList labels;
    const double step = (mXScale.endValue - mXScale.startValue) / (kNumberOfXLabels - 1);
    for (int k = 0; k < kNumberOfXLabels; ++k) {
        // The last label takes the end value itself, so adding up steps cannot shift it. A scale
        // from 0 to 1 reads 0.00, 0.25, 0.50, 0.75, 1.00.
        const double value = k + 1 == kNumberOfXLabels ? mXScale.endValue : mXScale.startValue + k * step;
        labels << QString::number(value, 'f', 2);
    }
    return labels;
}

QStringList LPWidget::yLabels() const
{
    QStringList labels;
    const double range = mYScale.endValue - mYScale.startValue;
    // Written as a negation so that a NaN range gives no labels either.
    if (!(range > 0.0))
        return labels;
    labels << QString::number(mYScale.startValue);
    const int step = yLabelStep(range);
    // Steps count from the start value, so the end gets a label only when a step lands on it: 0 to
    // 5000 does, 0 to 5500 stops at 5000.
    for (double v = mYScale.startValue + step; v <= mYScale.endValue; v += step)
        labels << QString::number(static_cast<qint64>(std::lround(v)));
    return labels;
}

QString LPWidget::intensityTitle() const
{
    // Painting can come before there is a document or image; the title then goes without units.
    const ScanDataItem* document = mController ? mController->document() : nullptr;
    const ScanImage* image = document ? document->channelImage(0) : nullptr;
    const QString units = image ? image->units() : QString();
    return units.isEmpty() ? tr("Intensity") : tr("Intensity (%1)").arg(units);
}

void LPWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    const QRect r = plotRect();
    drawXAxis(painter, r);
    drawYAxis(painter, r);
}

// Measures with the painter's current font, so the caller sets the font first.
void LPWidget::drawXTick(QPainter& painter, const QRect& r, int x, const QString& text) const
{
    const int bottom = r.bottom();
    painter.drawLine(x, bottom, x, bottom + kTickLength);
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text);
    // The end labels stay inside the widget.
    const int left = std::clamp(x - width / 2, 0, std::max(0, this->width() - width - 1));
    painter.drawText(left, bottom + kTickLength + kTickTextGap + metrics.ascent(), text);
}

void LPWidget::drawXAxis(QPainter& painter, const QRect& r) const
{
    painter.setFont(axisFont());
    const QStringList labels = xLabels();
    // Ticks share out the pixels as xLabels shares out the values. With the plot at 60 and pixels
    // 0 to 800, first is 61, last 860 and the step 199.75, so the ticks fall at 61, 261, 461, 660
    // and 860.
    const double first = r.left() + mXScale.startPixel + 1;
    const double last = r.left() + mXScale.endPixel;
    const double step = (last - first) / (kNumberOfXLabels - 1);
    for (int k = 0; k < labels.size(); ++k) {
        const double x = k + 1 == labels.size() ? last : first + k * step;
        drawXTick(painter, r, static_cast<int>(std::lround(x)), labels[k]);
    }

    // Under the tick labels, never on them, and inside the widget.
    painter.setFont(titleFont());
    const QFontMetrics metrics(painter.font());
    const int rWidth = metrics.horizontalAdvance(QStringLiteral("R"));
    const int x = r.center().x() + 4 * rWidth;
    const XTitlePlace place = xTitlePlace();
    painter.drawText(x, r.bottom() + place.titleBaseline, QStringLiteral("R"));
    QFont subscript = painter.font();
    // The same reduction as in xTitlePlace; a different size here would no longer fit the depth
    // reserved there.
    subscript.setPointSize(std::max(1, subscript.pointSize() - 2));
    painter.setFont(subscript);
    painter.drawText(x + rWidth, r.bottom() + place.subscriptBaseline, QStringLiteral("f"));
}

void LPWidget::drawYTick(QPainter& painter, const QRect& r, int y, const QString& text) const
{
    const int left = r.left();
    painter.drawLine(left - kTickLength, y, left, y);
    const QFontMetrics metrics(painter.font());
    const int width = metrics.horizontalAdvance(text);
    // Right-aligned to the tick. Half of ascent less descent centres the digits on it: 11 and 3
    // put the baseline 4 pixels below y.
    painter.drawText(left - kTickLength - kTickTextGap - width, y + (metrics.ascent() - metrics.descent()) / 2, text);
}

void LPWidget::drawYAxis(QPainter& painter, const QRect& r) const
{
    painter.setFont(axisFont());
    const double range = mYScale.endValue - mYScale.startValue;
    int widestLabel = 0;
    for (const QString& label : yLabels())
        widestLabel = std::max(widestLabel, QFontMetrics(painter.font()).horizontalAdvance(label));
    if (range > 0.0) {
        // Negative when the end pixel lies above the start pixel, so the ticks climb. From 400 to
        // 20 over a range of 5000 it is -0.076, and the label 1000 sits at 324.
        const double pixelsPerValue = (mYScale.endPixel - mYScale.startPixel) / range;
        const QStringList labels = yLabels();
        const int penOffset = painter.pen().width();
        drawYTick(painter, r, static_cast<int>(std::lround(mYScale.startPixel)) - penOffset, labels.value(0));
        // Must be the step that yLabels used, since label k is placed at k steps from the start.
        const int step = yLabelStep(range);
        for (int k = 1; k < labels.size(); ++k) {
            const double pixel = mYScale.startPixel + k * step * pixelsPerValue;
            drawYTick(painter, r, static_cast<int>(std::lround(pixel)), labels[k]);
        }
    }

    painter.setFont(titleFont());
    const QFontMetrics metrics(painter.font());
    const QString title = intensityTitle();
    // The title's baseline; moved further out when wide labels would reach it.
    double x = r.left() - kTitleGap - 1.6 * metrics.height() + metrics.ascent();
    // Turned by 270 degrees, the text has its descent towards the labels and its ascent towards
    // the widget's edge. This line keeps the descent off the widest label; the next keeps the
    // ascent inside the widget and wins when both cannot hold.
    x = std::min(x, double(r.left() - kTickLength - kTickTextGap - widestLabel - metrics.descent() - 2));
    x = std::max(x, double(metrics.ascent()));
    painter.save();
    painter.translate(x, r.top() + r.height() / 2.0);
    painter.rotate(270);
    // After the rotation the text runs upwards, so starting half its length back centres it on the
    // plot's height.
    painter.drawText(QPointF(-metrics.horizontalAdvance(title) / 2.0, 0.0), title);
    painter.restore();
}

QPixmap* LPWidget::renderProfilePixmap(ApplicationWindow* applicationWindow, ScanDataItem* document,
                                       int32_t frameId, int32_t laneId, const QSize& size)
{
    auto widget = std::make_unique<LPWidget>(applicationWindow, nullptr, true);
    widget->controller()->showLane(document, frameId, laneId);
    widget->controller()->setSnapshotMode(true);
    widget->resize(size);
    // Shown once, out of sight, so that its layout is done.
    const QScreen* screen = QGuiApplication::primaryScreen();
    widget->move(0, screen ? screen->geometry().bottom() + 1 : 0);
    widget->show();
    widget->hide();
    // Comes after the layout, because the zoom that shows the whole lane depends on the final
    // viewport width.
    widget->controller()->resetZoom();

    auto* pixmap = new QPixmap(size);
    pixmap->fill(Qt::white);
    // Drawing the children without the window background keeps the white fill.
    widget->render(pixmap, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(pixmap);
    painter.setPen(Qt::black);
    // At a width of 400 the frame's right line is at 397, which leaves two white columns outside
    // it; the bottom edge works the same way.
    painter.drawRect(0, 0, size.width() - 3, size.height() - 3);
    return pixmap;
}
