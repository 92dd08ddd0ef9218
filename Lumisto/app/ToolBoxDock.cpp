#include "app/ToolBoxDock.h"

#include "app/DocumentWindow.h"
#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/StandardsManager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/ProductName.h"
#include "protocols/ui/AnalysisDialog.h"
#include "protocols/ui/BandDetectionDialog.h"
#include "toolboxes/AnnotationToolBoxWidget.h"
#include "toolboxes/BandToolBoxWidget.h"
#include "toolboxes/ImageToolBoxWidget.h"
#include "toolboxes/LaneBandToolBoxWidget.h"
#include "toolboxes/QuantityToolBoxWidget.h"
#include "toolboxes/StandardToolBoxWidget.h"
#include "toolboxes/ToolBoxAnimationWidget.h"
#include "toolboxes/ToolBoxSelectorWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"
#include "toolboxes/ToolBoxWidget.h"
#include "toolboxes/VolumeToolBoxWidget.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/CurrentPageSize.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kDockTitle = QT_TRANSLATE_NOOP("ToolBoxDock", "Analysis Tool Box");

QString translated(const char* text)
{
    return QCoreApplication::translate("ToolBoxDock", text);
}

// The tool boxes this program has so far; the others keep an empty page and
// their selector button stays disabled until they are built.
// One page per selector button, in the selector's order. A page still shown as
// the bare base class has no tools yet and its button stays disabled.
ToolBoxWidget* createToolBox(int id, const QString& title, ApplicationWindow* applicationWindow, QWidget* parent)
{
    switch (id) {
    case 0: // Image Tools
        return new ImageToolBoxWidget(title, applicationWindow, parent);

    case 1: { // Lane and Bands
        auto* box = new LaneBandToolBoxWidget(title, applicationWindow, parent);
        // The band detection dialog shows a protocol step page, which the tool
        // boxes cannot reach; the dock runs it for them.
        BandToolBoxWidget* bands = box->bandToolBox();
        QObject::connect(bands, &BandToolBoxWidget::bandDetectionRequested, bands,
                         [bands](ScanDataItem* document, int frameId) {
                             BandDetectionDialog dialog(document, frameId, bands);
                             Dialogs::exec(dialog);
                         });
        return box;
    }

    case 2: // MW Analysis Tools
        return new StandardToolBoxWidget(title, applicationWindow, parent);

    case 3: // Quantity Tools
        return new QuantityToolBoxWidget(title, applicationWindow, parent);

    case 4: // Annotation Tools
        return new AnnotationToolBoxWidget(title, applicationWindow, parent);

    case 5: // Volume Tools
        return new VolumeToolBoxWidget(title, applicationWindow, parent);

    default:
        return new ToolBoxWidget(title, applicationWindow, parent);
    }
}

bool isBuilt(const ToolBoxWidget* box)
{
    return box->metaObject() != &ToolBoxWidget::staticMetaObject;
}

} // namespace

ToolBoxDock::ToolBoxDock(ApplicationWindow* applicationWindow, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplicationWindow(applicationWindow)
{
    setObjectName(QStringLiteral("ToolBoxDock"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    // The column is 165 pixels wide; its texts are laid out for a small
    // dialog font of Arial's metrics (Liberation Sans on Linux). The desktop's
    // default font is larger, and often wider, and would overflow it.
    QFont small = font();
    small.setFamily(QStringLiteral("Arial"));
    small.setStyleHint(QFont::SansSerif);
    if (small.pointSizeF() > 8.0)
        small.setPointSizeF(8.0);
    setFont(small);

    mContent = new QWidget(this);
    mContent->setContentsMargins(0, 0, 0, 0);
    mContent->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    auto* contentLayout = new QVBoxLayout(mContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(5);

    mTitleBar = new ToolBoxTitleWidget(translated(kDockTitle), mContent);
    mTitleBar->setBackButtonEnabled(false);
    contentLayout->addWidget(mTitleBar);

    mPages = new QStackedWidget(mContent);
    mPages->setContentsMargins(3, 0, 3, 0);
    mSelector = new ToolBoxSelectorWidget(this);
    mPages->addWidget(mSelector);
    for (int id = 0; id < ToolBoxSelectorWidget::ToolCount; ++id) {
        const QString title = translated(ToolBoxSelectorWidget::toolCaption(id));
        ToolBoxWidget* box = createToolBox(id, title, applicationWindow, this);
        mPages->addWidget(box);
        if (!isBuilt(box))
            mSelector->toolButton(id)->setEnabled(false);
    }
    mPages->setCurrentIndex(0);
    // The stack is as wide and as tall as the page it shows: a narrow page is
    // centred in the column instead of sitting in the widest page's room.
    followCurrentPageSize(mPages);
    // On a laptop screen a tall tool box scrolls; the column never makes the
    // main window taller than the screen.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    holderLayout->addWidget(mPages);
    holderLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    mPageScroller = new QScrollArea(mContent);
    mPageScroller->setObjectName(QStringLiteral("toolBoxScrollArea"));
    mPageScroller->setFrameShape(QFrame::NoFrame);
    // The pages are laid out to fit the column; one that still cannot (a
    // very large desktop font) scrolls rather than being cut off.
    mPageScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mPageScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mPageScroller->setWidgetResizable(true);
    mPageScroller->setWidget(holder);
    // The scroller fills the column, so the page shown is centred in it.
    mPageScroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    contentLayout->addWidget(mPageScroller);
    mPages->setEnabled(false);

    mOuterStack = new QStackedWidget(this);
    mAnimation = new ToolBoxAnimationWidget(this, mOuterStack);
    mAnimation->setContentsMargins(0, 0, 0, 0);
    mOuterStack->addWidget(mContent);
    mOuterStack->addWidget(mAnimation);
    mOuterStack->setCurrentIndex(0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mOuterStack);
    setMaximumWidth(kColumnWidth);

    connect(mSelector, &ToolBoxSelectorWidget::toolSeleced, this, &ToolBoxDock::onToolSelectionChanged);
    connect(mSelector, &ToolBoxSelectorWidget::autoAnalysisClicked, this, &ToolBoxDock::onAutoAnalysisClicked);
    connect(mTitleBar, &ToolBoxTitleWidget::hideClicked, mAnimation, &ToolBoxAnimationWidget::hideDock);
    connect(mTitleBar, &ToolBoxTitleWidget::backClicked, this, &ToolBoxDock::onBackButtonClicked);
    if (applicationWindow) {
        connect(applicationWindow, &ApplicationWindow::activeDocumentChanged, this,
                &ToolBoxDock::onActiveDocumentWindowChanged);
    }
}

ToolBoxDock::~ToolBoxDock() = default;

QSize ToolBoxDock::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(kColumnWidth);
    return hint;
}

QSize ToolBoxDock::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    hint.setWidth(std::min(kColumnWidth, maximumWidth()));
    return hint;
}

int ToolBoxDock::currentPage() const
{
    return mPages->currentIndex();
}

ToolBoxWidget* ToolBoxDock::toolBox(int id) const
{
    return id >= 0 && id < ToolBoxSelectorWidget::ToolCount ? static_cast<ToolBoxWidget*>(mPages->widget(id + 1))
                                                             : nullptr;
}

void ToolBoxDock::onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow*)
{
    mPages->setEnabled(current != nullptr);
    update();
}

void ToolBoxDock::showPage(int index)
{
    // The picture of the page that goes, drawn over the one that comes.
    const QPixmap before = mPages->grab();
    if (mFader)
        mFader->close();
    mPages->setCurrentIndex(index);
    // A page opens at its top, wherever the one before was scrolled to.
    mPageScroller->verticalScrollBar()->setValue(0);
    mPageScroller->horizontalScrollBar()->setValue(0);
    mFader = new FaderWidget(mPages->currentWidget(), before);
    mFader->setFadeDuration(500);
    mFader->start();
}

void ToolBoxDock::onToolSelectionChanged(int id)
{
    ToolBoxWidget* box = toolBox(id);
    if (!box)
        return;
    if ((id == 2 || id == 3) && !ensureLanesAndBands())
        return;
    showPage(id + 1);
    box->activate();
    mTitleBar->setBackButtonEnabled(true);
    mTitleBar->setTitle(box->title());
    update();
}

void ToolBoxDock::onBackButtonClicked()
{
    if (auto* box = qobject_cast<ToolBoxWidget*>(mPages->currentWidget()))
        box->deactivate();
    showPage(0);
    mTitleBar->setTitle(translated(kDockTitle));
    mTitleBar->setBackButtonEnabled(false);
    update();
}

void ToolBoxDock::onAutoAnalysisClicked()
{
    runAutoAnalysis(false, true);
}

bool ToolBoxDock::ensureLanesAndBands()
{
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    ScanDataItem* document = window ? window->document() : nullptr;
    if (!document)
        return false;
    LaneAndBandManager* manager = document->laneAndBandManager();
    const OstrelNative::LaneFrame* frame = manager->laneFrameCount() > 0 ? manager->laneFrame(0) : nullptr;
    if (frame && frame->hasBands())
        return true;
    const QString title = frame ? tr("Detect Bands") : tr("Detect Lanes and Bands");
    const QString text = frame ? tr("The selected tools require detected bands on the image.\n\n"
                                    "Do you want to detect the bands?")
                               : tr("The selected tools require detected lanes and bands on the image.\n\n"
                                    "Do you want to detect the lanes and bands?");
    if (Dialogs::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return false;
    return runAutoAnalysis(frame != nullptr, false);
}

bool ToolBoxDock::runAutoAnalysis(bool skipLanes, bool withMolecularWeight)
{
    QPointer<DocumentWindow> window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    if (!window || !window->document())
        return false;
    AnalysisDialog dialog(mApplicationWindow, withMolecularWeight, window, this);
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return false;
    dialog.hide();
    // Every stage below lets events through; a window that closed meanwhile
    // ends the analysis instead of reaching a deleted document.
    auto gone = [&window] { return !window || !window->document() || !window->zoomView(); };
    if (gone())
        return false;

    ScanDataItem* document = window->document();
    LaneAndBandManager* manager = document->laneAndBandManager();
    LaneAndBandController* controller = document->laneAndBandController();
    ProtocolSettings* settings = dialog.protocolSettings();

    if (!skipLanes) {
        if (manager->laneFrameCount() > 0) {
            DisplaySettings display = document->displaySettings();
            display.resetAnalysisFlags();
            document->setDisplaySettings(display);
            const QMessageBox::StandardButton answer =
                Dialogs::question(window, productName(), tr("Do you want to re-detect the existing lanes?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
            if (answer != QMessageBox::Yes && answer != QMessageBox::No)
                return false;
            if (gone())
                return false;
            if (answer == QMessageBox::Yes)
                controller->deleteAllLanes();
        }
        if (manager->laneFrameCount() == 0) {
            QString error;
            int32_t id = -1;
            {
                ProgressDialog progress(window);
                progress.setText(tr("Detecting Lanes...").toStdWString());
                progress.start();
                id = controller->detectLanes(error, &progress);
                progress.finish();
            }
            if (id == -1) {
                Dialogs::warning(this, productName(), error, QMessageBox::Ok);
                return false;
            }
            if (gone())
                return false;
        }
    }
    if (manager->laneFrameCount() == 0)
        return false;

    const int32_t frameId = manager->laneFrame(0)->id();
    if (!withMolecularWeight)
        settings->setEnableMwAnalysis(false);
    {
        ProgressDialog progress(window);
        progress.setText(tr("Detecting Bands...").toStdWString());
        progress.start();
        controller->detectBands(*settings, frameId, -1, &progress);
        progress.finish();
    }
    if (gone())
        return false;

    if (withMolecularWeight && settings->enableMwAnalysis()) {
        if (const OstrelNative::LaneFrame* frame = manager->findLaneFrame(frameId)) {
            QString error;
            const OstrelNative::Standard standard = StandardsManager::standard(settings->standardName());
            if (!controller->analyzeMolecularWeight(*frame, settings->standardLanes(), standard,
                                                    settings->interpolationMethod(), error))
                Dialogs::warning(this, productName(), error, QMessageBox::Ok);
            if (gone())
                return false;
        }
    }

    DisplaySettings display = document->displaySettings();
    if (!display.showLaneFrame || !display.showLanes || !display.showBands) {
        display.showLaneFrame = true;
        display.showLanes = true;
        display.showBands = true;
        document->setDisplaySettings(display);
    }
    document->setProtocolSettings(settings);
    return true;
}
