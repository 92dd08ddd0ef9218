/*
 * Drives scan documents through the application's main window to test lane detection and to show
 * frame limits. A run takes its images from the database, opens each one, replaces its lane frames
 * by a fresh detection, measures the first frame, stores the result and then announces it.
 * Separately, the marker methods keep a single handler on one document window, tracked by three
 * members that are set and cleared together. Opening an image is the common first step of testing,
 * measuring and building records, and a failure there shows up as a null window that callers turn
 * into zeros or defaults.
 */
#include "harness/LDTController.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTImageHandler.h"

#include "FileIO.h"
#include "FileManager.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "views/ZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "model/LaneFrame.h"

#include <QCoreApplication>
#include <QDebug>

LDTController::LDTController(ApplicationWindow* mainWindow, const QString& rootPath, QObject* parent)
    : QObject(parent), mMainWindow(mainWindow), mDatabase(std::make_unique<ImageDatabase>(rootPath))
{
}

LDTController::~LDTController()
{
    // The handler sits in the view's tool stack, so without this the markers would stay on the
    // window after the controller is gone.
    removeImageHandler();
}

ScanDataItem* LDTController::documentOf(DocumentWindow* window) const
{
    return window && mMainWindow ? mMainWindow->documentOf(window) : nullptr;
}

DocumentWindow* LDTController::openImage(const ImageItem& image)
{
    if (!mMainWindow || image.path().isEmpty())
        return nullptr;
    try {
        // Quietly: an image already open only comes to the front as the
        // harness walks its images.
        if (!mMainWindow->fileIO()->openFile(image.path(), true))
            return nullptr;
        // The file command reports only success, so the document is looked up by its path and its
        // window is found from the document.
        ScanDataItem* document = mMainWindow->fileManager()->findDocument(image.path());
        return document ? mMainWindow->findDocumentWindow(document) : nullptr;
    } catch (...) {
        // The file commands report their own failures; the run goes on.
        return nullptr;
    }
}

void LDTController::closeImage(const ImageItem& image)
{
    // A document the user closed already is not opened only to be closed again.
    if (!mMainWindow || image.path().isEmpty() || !mMainWindow->fileManager()->findDocument(image.path()))
        return;
    // For a document that is already open, this call only brings it forward and yields the window
    // to close.
    if (DocumentWindow* window = openImage(image)) {
        try {
            mMainWindow->closeSubWindow(mMainWindow->widgetOf(window));
        } catch (...) {
        }
    }
}

bool LDTController::frameMarkerPositions(const ImageItem& image, float& topMax, float& topMin, float& bottomMax,
                                         float& bottomMin)
{
    topMax = topMin = bottomMax = bottomMin = 0.0f;
    DocumentWindow* window = openImage(image);
    // The window pointer alone is not enough: once the window is destroyed, a new one could reuse
    // its address. The guarded widget is null by then, which rules out such a match.
    if (!window || !mHandler || !mHandlerWidget || mHandlerWindow != window)
        return false;
    topMax = static_cast<float>(mHandler->topMax());
    topMin = static_cast<float>(mHandler->topMin());
    bottomMax = static_cast<float>(mHandler->bottomMax());
    bottomMin = static_cast<float>(mHandler->bottomMin());
    return true;
}

int LDTController::laneCount(const ImageItem& image)
{
    ScanDataItem* document = documentOf(openImage(image));
    if (!document || !document->hasLaneFrames())
        return 0;
    int32_t frameId = -1;
    int32_t laneId = -1;
    document->laneAndBandManager()->selectedLane(frameId, laneId);
    // The selection decides which frame is counted here, whereas measureResult reads the first
    // frame whatever is selected.
    const OstrelNative::LaneFrame* frame = document->laneAndBandManager()->findLaneFrame(frameId);
    return frame ? static_cast<int>(frame->lanes().size()) : 0;
}

void LDTController::detectLanes(LaneAndBandController* controller)
{
    if (!controller)
        return;
    // Old lanes go first, so that what is measured afterwards comes from this detection and not
    // from lanes saved in the document.
    controller->deleteAllLanes();
    QString errorText;
    controller->detectLanes(errorText, nullptr);
    if (!errorText.isEmpty())
        qDebug() << "Lane detection errors:" << errorText;
}

TestResultItem LDTController::measureResult(const TestRunItem& run, const ImageItem& image,
                                            ScanDataItem* document) const
{
    int numLanes = 0;
    float top = 0.0f;
    float bottom = 0.0f;
    const LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // A null document, a missing manager and a document without frames all end here with 0 lanes
    // and rows 0, so a failed image still yields a result under its id.
    if (const OstrelNative::LaneFrame* frame = manager ? manager->laneFrame(0) : nullptr) {
        numLanes = static_cast<int>(frame->lanes().size());
        const OstrelNative::RectF box = frame->boundingRect();
        top = box.y1;
        bottom = box.y2;
    }
    return TestResultItem(run.id(), image.id(), numLanes, top, bottom);
}

TestResultItem LDTController::testImage(const TestRunItem& run, const ImageItem& image)
{
    // Detection and measurement work on the document opened for this image,
    // whatever window the user may have brought forward meanwhile.
    QPointer<ScanDataItem> document = documentOf(openImage(image));
    if (document)
        detectLanes(document->laneAndBandController());
    return measureResult(run, image, document);
}

void LDTController::runTest(const TestItem& test)
{
    // The selection is taken once, before any event is served, so images added or retagged during
    // the run do not change it. An empty selection still stores a run and emits its start and
    // completion.
    const QList<ImageItem> images = mDatabase->imagesWithTags(test.tags());
    const TestRunItem run = mDatabase->addTestRun(test);
    // The user's input is served between images; closing the Tester then
    // takes this controller away, and the run ends there.
    const QPointer<LDTController> alive(this);
    emit testRunStarted(run);
    for (const ImageItem& image : images) {
        const TestResultItem result = testImage(run, image);
        // The result is stored before it is announced, so a slot that reads the run from the
        // database can already find it.
        mDatabase->addTestResult(result);
        emit imageTestComplete(run, result);
        QCoreApplication::processEvents();
        // Once the controller is gone no member may be touched, not even to emit the completion
        // signal.
        if (!alive)
            return;
    }
    emit testRunComplete(run);
}

QString LDTController::applicationName(const Application* application)
{
    return application ? application->name() : QStringLiteral("Unknown");
}

ImageItem LDTController::newImageItem(const QString& path)
{
    // This is also the answer when the document cannot be opened or has no channel image: it keeps
    // the path, with lane count and limits at 0.
    const ImageItem start(0, TagSet(), path, QDateTime::currentDateTime(), 0, 0.0f, 0.0f, 0.0f, 0.0f);
    ScanDataItem* document = documentOf(openImage(start));
    const ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (!image)
        return start;

    QString imager;
    for (const ScanAttribute& attribute : image->attributes()) {
        if (attribute.key != QLatin1String("imager"))
            continue;
        const QString value = attribute.value.toString();
        if (value.contains(QLatin1String("Nimbra")) || value.contains(QLatin1String("Gel Imager")))
            imager = QStringLiteral("Nimbra");
        else if (value.contains(QLatin1String("Tolvar")))
            imager = QStringLiteral("Tolvar");
        else if (value.contains(QLatin1String("Brannoc")))
            imager = QStringLiteral("Brannoc");
        // An imager attribute with an unrecognised value does not end the search; the first
        // recognised one does.
        if (!imager.isEmpty())
            break;
    }
    const ProtocolSettings* protocol = document->protocolSettings();
    // For this imager the stain tag is looked up under the imager's own name; for others, the
    // protocol's application name is used, or "Unknown" without one.
    const QString stain = imager == QLatin1String("Nimbra")
                              ? imager
                              : applicationName(protocol ? protocol->application() : nullptr);
    const double height = image->height();
    // A height of 1000 gives the limits 100, 200, 800 and 900. Quality and lane count both start
    // at -1, so isTestable stays false until both are set.
    return ImageItem(0, mDatabase->tagSetFromNames(imager, stain, -1), path, QDateTime::currentDateTime(), -1,
                     static_cast<float>(0.1 * height), static_cast<float>(0.2 * height),
                     static_cast<float>(0.8 * height), static_cast<float>(0.9 * height));
}

// ---------------------------------------------------------------- markers

void LDTController::removeHandlerFrom(DocumentWindow* window)
{
    // A closed window took its view, and the markers, with it; a main window
    // being destroyed is no longer asked anything.
    if (window && mHandlerWidget && mMainWindow && theApplicationWindow == mMainWindow) {
        if (ZoomViewWidget* view = mMainWindow->zoomViewOf(window))
            view->removeHandler(LDTImageHandler::kHandlerId);
    }
    // The members are cleared even when the view could not be reached, so a stale window pointer
    // is never used later.
    mHandler = nullptr;
    mHandlerWindow = nullptr;
    mHandlerWidget = nullptr;
}

void LDTController::installImageHandler()
{
    DocumentWindow* window = mMainWindow ? mMainWindow->activeDocumentWindow() : nullptr;
    if (!window)
        return;
    // The markers live on one window at a time.
    if (mHandler)
        removeHandlerFrom(mHandlerWindow);
    ZoomViewWidget* view = mMainWindow->zoomViewOf(window);
    // A handler with the same id may still be on this view without being tracked here; it is
    // removed before a new one is added.
    if (view)
        view->removeHandler(LDTImageHandler::kHandlerId);
    ScanDataItem* document = mMainWindow->documentOf(window);
    if (!document || !view)
        return;
    ImageItem image = mDatabase->imageByPath(document->filePath());
    // An unknown path comes back with the folder as its path, so the item is rebuilt around the
    // document's own path. Its limits are 0, which puts all four lines at row 0.
    if (image.id() == 0)
        image = ImageItem(0, TagSet(), document->filePath(), QDateTime::currentDateTime(), 0, 0.0f, 0.0f, 0.0f, 0.0f);
    auto* handler = new LDTImageHandler(image, view);
    handler->showMarkers();
    handler->init(mMainWindow, view, document);
    view->addHandler(handler);
    mHandler = handler;
    mHandlerWindow = window;
    mHandlerWidget = mMainWindow->widgetOf(window);
}

void LDTController::removeImageHandler()
{
    if (mHandler)
        removeHandlerFrom(mHandlerWindow);
}

void LDTController::showImageHandler()
{
    if (mMainWindow && mMainWindow->activeDocumentWindow())
        installImageHandler();
}

void LDTController::resetImageHandler()
{
    // installImageHandler returns early without an active window and would leave the old markers
    // in place, so they are removed here first.
    if (mHandler)
        removeHandlerFrom(mHandlerWindow);
    installImageHandler();
}

void LDTController::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    // The markers leave the window they are on, which is the one left.
    Q_UNUSED(previous);
    if (mHandler)
        removeHandlerFrom(mHandlerWindow);
    // The new window serves only as a null check; installImageHandler asks the main window which
    // one is active. With none left, the markers just stay removed.
    if (current)
        installImageHandler();
}
