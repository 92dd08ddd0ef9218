/*
 * Checks the main window through its signals, its undo group and a picture of itself, and the
 * about box through its labels and flags. A subclass replaces the two lookups that lead from a
 * sub-window to a document and on to its undo stack, so plain widgets can drive the window's own
 * handling of activation. Files handed in by command line, message or system event are watched at
 * the single signal they all end in. The moc file included at the end is needed because a class
 * with Q_OBJECT is defined in this source.
 */
#include "ScriptedDialogs.h"
#include "SyntheticGel.h"
#include "TemporaryHome.h"

#include "app/AboutWindow.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "app/MainWindow.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoGroup>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>

namespace {

// Stands in for document windows until they exist: a sub-window whose content
// is named "document" counts as one, and each has its own undo stack. The
// pointers handed out only identify windows; nothing reads through them.
class TrackingWindow : public MainWindow
{
public:
    // The entry in the map, not the name, is what later makes a window count as a document. It is
    // added after show(), so an activation reported during show() still finds no document.
    QMdiSubWindow* open(const QString& kind)
    {
        auto* content = new QWidget;
        content->setObjectName(kind);
        QMdiSubWindow* window = mdiArea()->addSubWindow(content);
        window->show();
        if (kind == QStringLiteral("document"))
            mStacks[content] = std::make_unique<QUndoStack>();
        return window;
    }
    DocumentWindow* idOf(QMdiSubWindow* window) const { return reinterpret_cast<DocumentWindow*>(window->widget()); }
    // at() throws for a sub-window that was not opened as a document, so ask just for those that
    // were.
    QUndoStack* stackOf(QMdiSubWindow* window) const { return mStacks.at(window->widget()).get(); }

protected:
    // A null sub-window and one without an entry both give null, which the main window takes as no
    // active document. The null test comes first, since the lookup reads through the pointer.
    DocumentWindow* documentWindowOf(QMdiSubWindow* window) const override
    {
        return window && mStacks.count(window->widget()) ? idOf(window) : nullptr;
    }
    // Turns the identity back into the widget address it was made from, which is the key of the
    // map.
    QUndoStack* undoStackOf(DocumentWindow* window) const override
    {
        return mStacks.at(reinterpret_cast<QWidget*>(window)).get();
    }

private:
    // Owns the stacks. Members of the subclass are destroyed before the MainWindow part, and a
    // QUndoStack leaves its group when it is destroyed, so the group is not left with dead stacks.
    std::map<QWidget*, std::unique_ptr<QUndoStack>> mStacks;
};

using Change = std::pair<DocumentWindow*, DocumentWindow*>;

// Hears the signal by name: its pointer type is not complete in this test.
class ChangeRecorder : public QObject
{
    Q_OBJECT
public:
    // Each pair holds the new document first and the one before it second, in the order of the
    // signals.
    std::vector<Change> changes;
public slots:
    void changed(DocumentWindow* now, DocumentWindow* before) { changes.emplace_back(now, before); }
};

} // namespace

TEST(MainWindow, ActiveDocumentChangesAreAnnouncedOnce)
{
    TemporaryHome home;
    TrackingWindow window;
    window.show();
    ChangeRecorder recorder;
    // Connected by text, so a signature that does not match is noticed at run time and not by the
    // compiler; the list would then simply stay empty.
    QObject::connect(&window, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), &recorder,
                     SLOT(changed(DocumentWindow*,DocumentWindow*)));
    std::vector<Change>& changes = recorder.changes;
    EXPECT_EQ(theApplicationWindow, &window);

    QMdiSubWindow* first = window.open(QStringLiteral("document"));
    QMdiSubWindow* second = window.open(QStringLiteral("document"));
    QMdiSubWindow* protocol = window.open(QStringLiteral("protocol"));
    QMdiSubWindow* protocol2 = window.open(QStringLiteral("protocol"));
    // Opening windows activates them too. What was recorded so far is dropped, and the protocol
    // window opened last leaves no document active at the start.
    changes.clear();

    // The steps depend on their order, since each expects the document left by the one before.
    // Going from the second document to a protocol window announces null after second; going on to
    // the other protocol window is null after null and must stay silent.
    struct Step
    {
        QMdiSubWindow* activate;
        std::vector<Change> expected;
    } steps[] = {
        {first, {{window.idOf(first), nullptr}}},
        {second, {{window.idOf(second), window.idOf(first)}}},
        {second, {}},
        {protocol, {{nullptr, window.idOf(second)}}},
        {protocol2, {}},
        {first, {{window.idOf(first), nullptr}}},
    };
    for (const Step& s : steps) {
        changes.clear();
        window.mdiArea()->setActiveSubWindow(s.activate);
        window.subWindowActivated(s.activate); // a repeated report changes nothing
        EXPECT_EQ(changes, s.expected);
    }
    // The active document's undo stack is the group's; a protocol window left it alone.
    EXPECT_EQ(window.undoGroup()->activeStack(), window.stackOf(first));
    EXPECT_EQ(window.activeDocumentWindow(), window.idOf(first));
    EXPECT_EQ(window.activeProtocolWindow(), nullptr);

    // A moment without an active window while the area keeps its current one changes nothing.
    changes.clear();
    window.subWindowActivated(nullptr);
    EXPECT_TRUE(changes.empty());
}

TEST(MainWindow, FilesFromOutsideGoToTheOpenPath)
{
    TemporaryHome home;
    ScriptedDialogs dialogs; // the made-up files are refused with a message
    MainWindow window;
    QSignalSpy requests(&window, &MainWindow::openFileRequested);

    // The list is split at semicolons and empty parts are kept: the two in a row give three
    // requests, the middle one with an empty name.
    window.processCommandLineParameters(QStringLiteral("/x/a.scn;;/x/b.ptl"));
    ASSERT_EQ(requests.count(), 3);
    EXPECT_EQ(requests.at(1).at(0).toString(), QString());

    // A hand-over opens only existing regular files, after the current event.
    QTemporaryDir dir;
    const QString gel = dir.filePath(QStringLiteral("gel.scn"));
    TemporaryHome::writeFile(gel, "x");
    requests.clear();
    // Of the three entries one is missing and one is a folder, so a single request remains. It is
    // put off to the event loop, which is why the count is still zero right after the call.
    window.handleMessage(gel + QStringLiteral(";/nowhere/else.scn;") + dir.path());
    EXPECT_EQ(requests.count(), 0);
    ASSERT_TRUE(requests.wait(60000));
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toString(), gel);
    window.handleMessage(QString()); // a start without files only raises the window
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count(), 1);

    // The system's file-open event takes the same path.
    qApp->installEventFilter(&window);
    // sendEvent delivers at once, and the window sees the event as a filter on the application.
    // The request is counted with no turn of the event loop in between, unlike the hand-over
    // above.
    QFileOpenEvent open(gel);
    QApplication::sendEvent(qApp, &open);
    qApp->removeEventFilter(&window);
    EXPECT_EQ(requests.count(), 2);
}

TEST(MainWindow, InterfacePointerNeverOutlivesTheWindow)
{
    TemporaryHome home;
    {
        // The inner scope destroys the window while the test goes on, so the global pointer can be
        // checked afterwards.
        MainWindow window;
        EXPECT_EQ(theApplicationWindow, &window);
    }
    EXPECT_EQ(theApplicationWindow, nullptr);
}

TEST(MainWindow, SharedPrinterIsMadeOnceAndReplacedOnRequest)
{
    TemporaryHome home;
    MainWindow window;
    QPrinter* first = window.setPrinter(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(window.printer(), first);
    // Setting the printer already in use must give it back unharmed; a replacement that deleted
    // the old one first would return a dead pointer here.
    EXPECT_EQ(window.setPrinter(first), first);
    auto* mine = new QPrinter;
    EXPECT_EQ(window.setPrinter(mine), mine);
    EXPECT_EQ(window.printer(), mine);
}

TEST(MainWindow, ScreenshotWithAnImageShowsTheImageAndTheStatusBar)
{
    TemporaryHome home;
    MainWindow window;
    window.resize(1000, 700);
    window.show();

    // A document with one channel: a synthetic gel shown in the Nimbra colours.
    LumistoTest::SyntheticGelOptions options;
    const LumistoTest::SyntheticGel gel = LumistoTest::makeSyntheticGel(options);
    ScanDataItem document(QStringLiteral("Gel 1"));
    // The image is made with the size and maximum of the gel before its pixels are copied in, so
    // that both buffers match.
    ScanImage* scanImage = ScanImage::newScanImage(gel.image->width(), gel.image->height(), gel.image->maxValue(), true);
    scanImage->rawImage()->copyPixels(*gel.image);
    document.addChannel(scanImage);
    document.channelData(0)->colormapName = QStringLiteral("Nimbra");

    auto* view = new ImageZoomViewWidget;
    QMdiSubWindow* sub = window.mdiArea()->addSubWindow(view);
    sub->setWindowTitle(QStringLiteral("Gel 1"));
    sub->resize(640, 480);
    sub->show();
    QApplication::processEvents();
    // The events are processed before this, so the view is laid out and has its real size when the
    // channel is shown.
    view->showChannel(document, 0);
    window.appStatusBar()->showMousePosition(120, 88, QStringLiteral("5230"));

    const QImage shot = window.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("main-window.png")));

    // Inside the view, the gel: more than one grey level and no margin grey at its centre.
    const QPoint centre = view->mapTo(&window, view->rect().center());
    EXPECT_NE(QColor(shot.pixel(centre)), QColor(Qt::gray));
    // Counts changes of colour along 400 pixels through the centre, one sample in four, so 100
    // samples. A view of one flat colour gives at most 1, from the first comparison with 0; more
    // than 5 means a picture is there.
    int levels = 0;
    QRgb last = 0;
    for (int x = centre.x() - 200; x < centre.x() + 200; x += 4) {
        const QRgb p = shot.pixel(x, centre.y());
        levels += p != last;
        last = p;
    }
    EXPECT_GT(levels, 5);
    EXPECT_TRUE(window.statusBar()->isVisible());
    EXPECT_EQ(window.appStatusBar()->xLabel()->text(), QStringLiteral(" 120"));
}

TEST(AboutWindow, FixedSizeWithNameVersionDateAndPicture)
{
    QWidget parent;
    AboutWindow about(&parent);
    about.show();
    QApplication::processEvents();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Lumisto"));
    EXPECT_EQ(about.nameLabel()->text(), QStringLiteral("Lumisto"));
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Version 3.0 build 11"));
    EXPECT_EQ(about.dateLabel()->text(), AboutWindow::buildDate());
    EXPECT_TRUE(about.copyrightLabel()->text().contains(QChar(0x00A9)));
    EXPECT_FALSE(about.pictureLabel()->pixmap(Qt::ReturnByValue).isNull());

    // Larger system fonts keep the steps: +4 bold for the name, +2 for the rest.
    const QFont base = QLabel().font();
    EXPECT_EQ(about.nameLabel()->font().pointSize(), base.pointSize() + 4);
    EXPECT_TRUE(about.nameLabel()->font().bold());
    EXPECT_EQ(about.versionLabel()->font().pointSize(), base.pointSize() + 2);
    EXPECT_FALSE(about.versionLabel()->font().bold());

    // With SetFixedSize the layout holds the window at its size hint, which is why the minimum and
    // maximum size come out equal.
    EXPECT_EQ(about.layout()->sizeConstraint(), QLayout::SetFixedSize);
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // The flags are joined first, so a single one of the three hints being set is enough to fail.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    const QImage shot = about.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("about.png")));
    // Samples a point three pixels in from the top right corner, which must show the white
    // background.
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, 3)), QColor(Qt::white));
}

#include "test_main_window.moc"
