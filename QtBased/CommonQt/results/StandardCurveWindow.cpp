/*
 * Builds a tool window that stacks three curve widgets and a message page between an option row
 * and a tab bar, and decides which curve follows the active document. The tab bar names the
 * current curve; the stack may show the message page instead while that tab stays selected.
 * Showing the window or changing tabs attaches a curve, hiding detaches it, and document changes
 * are passed to the current one. The curves answer through setPage, which switches the stack and
 * brings the options in line with it.
 */
#include "results/StandardCurveWindow.h"

#include "results/MWCurveWidget.h"
#include "results/QuantityCurveWidget.h"
#include "results/VolumeCurveWidget.h"

#include "document/ScanDataItem.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

StandardCurveWindow::StandardCurveWindow(ApplicationWindow* applicationWindow, int requestedCurve, QWidget* parent)
    : ToolbarWidget(parent, Qt::Tool), mApplicationWindow(applicationWindow), mRequestedCurve(requestedCurve)
{
    // Closing destroys the window and its child widgets, while hide() keeps them for a later
    // show().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("StandardCurveWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/StandardCurve.png")));
    setWindowTitle(tr("Standard Curve"));

    mShowLabels = new QCheckBox(tr("Show Labels"), this);
    mShowLabels->setObjectName(QStringLiteral("showLabelsCheckBox"));
    mShowLabels->setChecked(true);
    // The clicked signal reports user clicks only, so setChecked from code neither runs the slot
    // nor writes the setting.
    connect(mShowLabels, &QCheckBox::clicked, this, &StandardCurveWindow::onShowLabelsCheckBoxClicked);
    mLogY = new QCheckBox(tr("Log Y-Axis"), this);
    mLogY->setObjectName(QStringLiteral("logYCheckBox"));
    mLogY->setChecked(FKSettings().logYAxis());
    connect(mLogY, &QCheckBox::clicked, this, &StandardCurveWindow::onLogYCheckBoxClicked);

    mToolBar = new QToolBar(this);
    auto* options = new QWidget(mToolBar);
    auto* optionLayout = new QHBoxLayout(options);
    optionLayout->setContentsMargins(5, 5, 5, 5);
    optionLayout->setSpacing(15);
    optionLayout->addWidget(mShowLabels);
    optionLayout->addWidget(mLogY);
    optionLayout->addItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mToolBar->addWidget(options);

    // The curves get this window before the stack and the message label exist, so setPage must not
    // be called while they are being built.
    mMWCurve = new MWCurveWidget(applicationWindow, this);
    mQuantityCurve = new QuantityCurveWidget(applicationWindow, this);
    mVolumeCurve = new VolumeCurveWidget(applicationWindow, this);

    auto* messagePage = new QWidget;
    messagePage->setBackgroundRole(QPalette::Light);
    messagePage->setAutoFillBackground(true);
    mMessage = new QLabel(messagePage);
    mMessage->setObjectName(QStringLiteral("messageLabel"));
    auto* messageRow = new QHBoxLayout;
    messageRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    messageRow->addWidget(mMessage);
    messageRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* messageLayout = new QVBoxLayout(messagePage);
    messageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    messageLayout->addLayout(messageRow);
    messageLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    mPages = new QStackedWidget(this);
    // Pages are added in the order of EPage, because setPage uses the page number directly as the
    // stack index.
    mPages->addWidget(mMWCurve);
    mPages->addWidget(mQuantityCurve);
    mPages->addWidget(mVolumeCurve);
    mPages->addWidget(messagePage);
    mPages->setCurrentIndex(MessagePage);

    mTabBar = new QTabBar(this);
    mTabBar->setShape(QTabBar::TriangularSouth);
    // Tabs follow the same order as the first three pages. The message page has no tab, so a tab
    // index can stand for a curve page.
    mTabBar->addTab(tr(" Mol. Weight Standard Curve "));
    mTabBar->addTab(tr("Abs. Quantity Standard Curve"));
    mTabBar->addTab(tr("   Volume Standard Curve    "));
    // Connected after the tabs are added: the first addTab makes tab 0 current and emits the
    // signal, which would otherwise attach a curve during construction.
    connect(mTabBar, &QTabBar::currentChanged, this, &StandardCurveWindow::onTabCurrentChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mToolBar);
    layout->addWidget(mPages, 1);
    layout->addWidget(mTabBar);

    // The document window class lives above this layer: connected by name.
    if (applicationWindow)
        connect(applicationWindow, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentWindowChanged(DocumentWindow*, DocumentWindow*)));
}

StandardCurveWindow::~StandardCurveWindow() = default;

// Gives null for MessagePage and for -1, the index of a tab bar without a current tab, so callers
// test the result.
StandardCurveWidget* StandardCurveWindow::curveWidget(int page) const
{
    switch (page) {
    case MWPage:
        return mMWCurve;
    case QuantityPage:
        return mQuantityCurve;
    case VolumePage:
        return mVolumeCurve;
    default:
        return nullptr;
    }
}

StandardCurveWidget* StandardCurveWindow::currentWidget() const
{
    // The tab decides, not the visible page: a curve that shows only a message is still the one to
    // attach, detach and notify.
    return curveWidget(mTabBar->currentIndex());
}

// Reads the visible page to decide on the log option, so the stack must be switched before this is
// called.
void StandardCurveWindow::enableOptions(bool on)
{
    mToolBar->setEnabled(on);
    mLogY->setEnabled(on && mPages->currentIndex() == MWPage);
}

// Picks the tab, then attaches its curve. With MessagePage requested, a document with lanes but no
// volumes gives page 0 and one with volumes but no lanes gives page 2. With both, neither or no
// document, the value stays 3 and the selected tab is kept.
void StandardCurveWindow::show()
{
    ToolbarWidget::show();
    DocumentWindow* active = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = active ? mApplicationWindow->documentOf(active) : nullptr;
    int curve = mRequestedCurve;
    if (document && mRequestedCurve == MessagePage) {
        const bool lanes = document->hasLaneFrames();
        const bool volumes = document->hasVolumes();
        curve = lanes && !volumes ? MWPage : volumes && !lanes ? VolumePage : MessagePage;
    }
    if (curve != mTabBar->currentIndex()) {
        if (curve != MessagePage) {
            // A second show without a hide in between must not leave the old curve following.
            if (StandardCurveWidget* previous = currentWidget())
                previous->detach();
            // Without the blocker onTabCurrentChanged would attach the curve here, and the call at
            // the end would attach it a second time.
            const QSignalBlocker blocker(mTabBar);
            mTabBar->setCurrentIndex(curve);
        }
        // Comes before attach so that a curve which then asks for the message page has the last
        // word and leaves the options disabled.
        enableOptions(true);
    }
    if (StandardCurveWidget* widget = currentWidget())
        widget->attach();
}

void StandardCurveWindow::hide()
{
    ToolbarWidget::hide();
    if (StandardCurveWidget* widget = currentWidget())
        widget->detach();
}

// An index of -1 detaches all three curves and attaches none. The loop does not ask which curve
// was attached, so detach also reaches curves that were not following.
void StandardCurveWindow::onTabCurrentChanged(int index)
{
    // Whatever curve was shown stops following; only the new tab's curve follows.
    for (int page = MWPage; page <= VolumePage; ++page) {
        if (page != index)
            curveWidget(page)->detach();
    }
    if (StandardCurveWidget* widget = curveWidget(index)) {
        widget->attach();
        widget->setShowLabels(mShowLabels->isChecked());
    }
}

void StandardCurveWindow::onShowLabelsCheckBoxClicked(bool on)
{
    if (StandardCurveWidget* widget = currentWidget())
        widget->setShowLabels(on);
}

void StandardCurveWindow::onLogYCheckBoxClicked(bool on)
{
    // Goes straight to the molecular weight curve, the only one with this option. The stored value
    // sets the check box of the next window built.
    mMWCurve->setLogY(on);
    FKSettings().setLogYAxis(on);
}

void StandardCurveWindow::onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (StandardCurveWidget* widget = currentWidget())
        widget->onActiveDocumentChanged(current, previous);
}

// The text matters only for the message page. The option states are handed to a curve when its
// page comes up, not on repeated calls for the page already visible, since clicks reach the
// current curve directly.
void StandardCurveWindow::setPage(int page, const QString& message)
{
    if (StandardCurveWidget* widget = curveWidget(page)) {
        if (mPages->currentIndex() != page) {
            mPages->setCurrentIndex(page);
            widget->setShowLabels(mShowLabels->isChecked());
            if (page == MWPage)
                mMWCurve->setLogY(mLogY->isChecked());
            enableOptions(true);
        }
        return;
    }
    mMessage->setText(message);
    if (mPages->currentIndex() != MessagePage) {
        mPages->setCurrentIndex(MessagePage);
        // Drops the name a curve may have put in the title, as nothing of it is on display any
        // more.
        setWindowTitle(tr("Standard Curve"));
    }
    // Also when the message page was already up: show() may have enabled the
    // options for a tab whose curve turned out to have nothing to show.
    enableOptions(false);
}

void StandardCurveWindow::setTitleName(const QString& name)
{
    QString title = tr("Standard Curve");
    if (!name.isEmpty())
        title += QStringLiteral(" - ") + name;
    setWindowTitle(title);
}

QRect StandardCurveWindow::snapshotRect() const
{
    // The layout has no margins or spacing, so the pages begin right under the option row: a bar
    // 30 high over pages of 600 by 400 gives the rectangle (0, 30, 600, 400).
    return QRect(0, mToolBar->height(), mPages->width(), mPages->height());
}
