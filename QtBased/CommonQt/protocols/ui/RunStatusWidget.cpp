/*
 * Stacks the run state view, a title row with zoom buttons, the image preview and a swappable
 * bottom area in one column. The status line and the positioning page exist from construction on,
 * while the accumulation list is created and deleted by showBottomPage, so its pointer can be
 * null. The zoom buttons act directly on the preview through signal connections. A resize fits the
 * preview to its new size again when it holds an image.
 */
#include "protocols/ui/RunStatusWidget.h"

#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunPositionWidget.h"
#include "protocols/ui/RunSamListWidget.h"
#include "protocols/ui/RunStatusLineWidget.h"
#include "protocols/ui/RunStatusView.h"
#include "views/ImageZoomViewWidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
QPushButton* zoomButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    button->setFlat(true);
    // An explicitly hidden child stays hidden when its parent is shown, so the buttons appear
    // first when setZoomButtonsVisible(true) is called.
    button->hide();
    return button;
}
} // namespace

RunStatusWidget::RunStatusWidget(ProtocolWindow* window, QWidget* parent)
    : QWidget(parent), mWindow(window), mStatusView(new RunStatusView(this)), mTitle(new QLabel(tr("Gel Image Preview"), this)),
      mZoomIn(zoomButton(QStringLiteral(":/commonQt/ZoomIn.png"), tr("Zoom in"), this)),
      mZoomOut(zoomButton(QStringLiteral(":/commonQt/ZoomOut.png"), tr("Zoom out"), this)),
      mFit(zoomButton(QStringLiteral(":/commonQt/FitInWindow.png"), tr("Fit in window"), this)),
      mPreview(new ImageZoomViewWidget(this)), mBottomPages(new QStackedWidget(this)),
      mStatusLine(new RunStatusLineWidget(window, this)), mPosition(new RunPositionWidget(window, this))
{
    QFont font = mTitle->font();
    font.setWeight(75);
    mTitle->setFont(font);

    mPreview->setMinimumSize(380, 200);
    mPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mPreview->zoomLocked = true;

    // The vertical Maximum policy keeps the bottom pages from growing past their size hint, which
    // leaves the spare height to the expanding preview.
    mBottomPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    mBottomPages->addWidget(mStatusLine);
    mBottomPages->addWidget(mPosition);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(mTitle);
    titleRow->addStretch();
    titleRow->addWidget(mZoomIn);
    titleRow->addWidget(mZoomOut);
    titleRow->addWidget(mFit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mStatusView);
    layout->addSpacing(3);
    layout->addLayout(titleRow);
    layout->addWidget(mPreview);
    layout->addWidget(mBottomPages);

    // zoomIn and zoomOut are overloaded; the cast picks the version without arguments, as connect
    // cannot choose one by itself.
    connect(mZoomIn, &QPushButton::clicked, mPreview, static_cast<void (ZoomViewWidget::*)()>(&ZoomViewWidget::zoomIn));
    connect(mZoomOut, &QPushButton::clicked, mPreview,
            static_cast<void (ZoomViewWidget::*)()>(&ZoomViewWidget::zoomOut));
    connect(mFit, &QPushButton::clicked, mPreview, &ZoomViewWidget::fitInWindow);
}

RunStatusWidget::~RunStatusWidget() = default;

void RunStatusWidget::setPreviewTitle(const QString& text)
{
    mTitle->setText(text);
}

QString RunStatusWidget::previewTitle() const
{
    return mTitle->text();
}

void RunStatusWidget::setZoomButtonsVisible(bool visible)
{
    mZoomIn->setVisible(visible);
    mZoomOut->setVisible(visible);
    mFit->setVisible(visible);
}

bool RunStatusWidget::zoomButtonsVisible() const
{
    // isHidden() reports the button's own flag. isVisible() would answer false for as long as the
    // surrounding window is not shown, even after setZoomButtonsVisible(true).
    return !mZoomIn->isHidden();
}

void RunStatusWidget::showBottomPage(int page)
{
    if (page == 2) {
        if (!mSamList) {
            mSamList = new RunSamListWidget(mWindow, mBottomPages);
            mBottomPages->addWidget(mSamList);
        }
        // An existing list is emptied too, so asking for page 2 twice in a row starts again with
        // an empty list.
        mSamList->clear();
        mBottomPages->setCurrentWidget(mSamList);
        return;
    }
    if (mSamList) {
        // The list is deleted at once, so a pointer taken from samList() earlier must not be used
        // after a switch to another page. Resetting the member makes the next page 2 build a new
        // list.
        mBottomPages->removeWidget(mSamList);
        delete mSamList;
        mSamList = nullptr;
    }
    if (page == 1) {
        mPosition->refresh();
        mBottomPages->setCurrentWidget(mPosition);
    } else {
        // Every number other than 1 and 2 ends here, not just 0.
        mBottomPages->setCurrentWidget(mStatusLine);
    }
}

void RunStatusWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mPreview->hasImage())
        mPreview->fitInWindow();
}
