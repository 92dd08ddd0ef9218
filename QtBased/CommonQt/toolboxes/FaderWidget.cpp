#include "toolboxes/FaderWidget.h"

#include <QPainter>
#include <QTimeLine>

FaderWidget::FaderWidget(QWidget* parent, const QPixmap& picture) : QWidget(parent), mPicture(picture)
{
    mTimeLine = new QTimeLine(333, this);
    mTimeLine->setFrameRange(1000, 0);
    connect(mTimeLine, &QTimeLine::frameChanged, this, QOverload<>::of(&QWidget::update));
    // A page that is never painted (a hidden dock) must not keep its fader.
    connect(mTimeLine, &QTimeLine::finished, this, &QWidget::close);
    // The picture is rendered from the widgets rather than read back from the
    // screen: no native window is needed, and it works where the screen
    // cannot be read. The caller that switches pages renders the old page
    // before the switch, since afterwards the new one would be rendered.
    if (mPicture.isNull() && parent)
        mPicture = parent->grab();
    setAttribute(Qt::WA_DeleteOnClose);
    resize(parent ? parent->size() : QSize());
}

FaderWidget::~FaderWidget() = default;

int FaderWidget::fadeDuration() const
{
    return mTimeLine->duration();
}

void FaderWidget::setFadeDuration(int milliseconds)
{
    mTimeLine->setDuration(milliseconds);
}

void FaderWidget::start()
{
    mTimeLine->start();
    show();
}

void FaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int frame = mTimeLine->currentFrame();
    painter.setOpacity(frame / 1000.0);
    painter.drawPixmap(0, 0, mPicture);
    if (frame <= 0)
        close();
}
