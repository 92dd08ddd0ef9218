// The hub of the lane-detection test harness: it owns the test database, opens
// test images as ordinary scan documents, runs the lane detector on them,
// measures and stores what it found and announces a run's progress. It also
// builds the record of a newly found scan file and shows an image's expected
// frame limits as draggable lines in its document window.
#pragma once

#include "harness/ImageItem.h"
#include "harness/LDTImageHandler.h"
#include "harness/TestItem.h"
#include "harness/TestResultItem.h"
#include "harness/TestRunItem.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Application;
class ApplicationWindow;
class DocumentWindow;
class ImageDatabase;
class LaneAndBandController;
class ScanDataItem;

class LDTController : public QObject
{
    Q_OBJECT

public:
    LDTController(ApplicationWindow* mainWindow, const QString& rootPath, QObject* parent = nullptr);
    ~LDTController() override;

    ImageDatabase* database() const { return mDatabase.get(); }

    // Opens the image's scan document, or brings its window forward when it
    // is open already; the window that shows it, null when it could not be
    // opened (the file commands told the user why) or the path is empty.
    DocumentWindow* openImage(const ImageItem& image);
    // Opens the image as above, then closes its window (the file commands may ask to save).
    void closeImage(const ImageItem& image);
    // The four marker rows of the image's window, sorted from the top; false
    // (all four 0) when the window shows no markers of this controller.
    bool frameMarkerPositions(const ImageItem& image, float& topMax, float& topMin, float& bottomMax,
                              float& bottomMin);
    // The number of lanes of the frame holding the selected lane in the
    // image's document; 0 without a selected lane.
    int laneCount(const ImageItem& image);
    // Replaces the document's lane frames by a new automatic detection.
    void detectLanes(LaneAndBandController* controller);
    // The lane count and the top and bottom rows of the lane frame detected
    // on the document; 0 lanes and rows 0 when there is none.
    TestResultItem measureResult(const TestRunItem& run, const ImageItem& image, ScanDataItem* document) const;
    TestResultItem testImage(const TestRunItem& run, const ImageItem& image);
    // Runs the lane detector over every testable image the test selects and
    // stores a new run with one result per image.
    void runTest(const TestItem& test);
    // The record of a scan file not yet in the database: tags read from the
    // document, lane count not set, frame limits at 10, 20, 80 and 90 per cent
    // of the image height.
    ImageItem newImageItem(const QString& path);
    static QString applicationName(const Application* application);

    // The frame-limit markers on the active document window.
    void installImageHandler();
    void removeImageHandler();
    void showImageHandler();
    void resetImageHandler();
    LDTImageHandler* imageHandler() const { return mHandler; }

signals:
    void testRunStarted(const TestRunItem& run);
    void imageTestComplete(const TestRunItem& run, const TestResultItem& result);
    void testRunComplete(const TestRunItem& run);

public slots:
    // Moves the markers from the window left to the new one.
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);

private:
    void removeHandlerFrom(DocumentWindow* window);
    ScanDataItem* documentOf(DocumentWindow* window) const;

    ApplicationWindow* mMainWindow;
    std::unique_ptr<ImageDatabase> mDatabase;
    // The handler belongs to its view's tool stack, which deletes it with a closed window.
    QPointer<LDTImageHandler> mHandler;
    // The window is known by pointer only; its widget tells whether it still exists.
    DocumentWindow* mHandlerWindow = nullptr;
    QPointer<QWidget> mHandlerWidget;
};
