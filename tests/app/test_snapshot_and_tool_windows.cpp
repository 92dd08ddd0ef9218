// Snapshot of a document view and the tool windows of the View menu.
#include "ScanFiles.h"
#include "ShownMainWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/CaptureScreenDialog.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "app/UndoViewWindow.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "settings/FKSettings.h"
#include "views/ImageZoomViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUndoCommand>
#include <QUndoView>

#include <gtest/gtest.h>

namespace {

// Does nothing unless LUMISTO_SCREENSHOT_DIR is set, so an ordinary run leaves no pictures behind.
// The suffix of the name picks the format, and the folder has to exist already because
// QImage::save does not create it. The result of the save is not looked at, so no check depends on
// it.
void saveShot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

struct Fixture : ShownMainWindow
{
    // Writes a scan into the fixture's folder and opens it by the command line route. The window
    // returned is whichever document is active afterwards, so the new document has to become the
    // active one.
    DocumentWindow* open(const QString& name)
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), name));
        return window.activeDocumentWindow();
    }
};

// Searches the window's whole object tree by object name; an unknown name gives null.
QAction* action(MainWindow& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Counts exact matches only, so a blended edge pixel of a letter is not white. QRect's bottom()
// and right() are the last row and column inside the area, hence the <=: a 4 by 3 area visits 12
// pixels. The area must lie within the image.
int countColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    }
    return n;
}

} // namespace

TEST(Snapshot, PictureIsTheViewWithOrWithoutTheNameBand)
{
    Fixture f;
    DocumentWindow* document = f.open(QStringLiteral("Gel 1"));
    ASSERT_NE(document, nullptr);
    // Lets pending layout events run before sizes are read from the new window.
    QCoreApplication::processEvents();
    CaptureScreenDialog dialog(&f.window, &f.window);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Snapshot"));
    EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("radioDocWindow"))->isChecked());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("radioLaneProfile"))->isEnabled());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("radioStdCurve"))->isEnabled());
    saveShot(dialog.grab().toImage(), QStringLiteral("snapshot-dialog.png"));

    // The view's visible part, below the tool bar.
    const QRect area = document->snapshotRect();
    const QWidget* viewport = document->zoomView()->viewport();
    EXPECT_EQ(area.top(), document->toolBar()->height());
    EXPECT_EQ(area.size(), viewport->size());

    // Taken before the box is ticked, as the reference that the picture with the name band is
    // compared with below.
    const QImage plain = dialog.capture().toImage();
    EXPECT_EQ(plain.size(), area.size());
    auto* name = dialog.findChild<QCheckBox*>(QStringLiteral("fileNameCheckBox"));
    name->setChecked(true);
    const QImage named = dialog.capture().toImage();
    saveShot(named, QStringLiteral("snapshot-with-name.png"));
    ASSERT_EQ(named.size(), QSize(area.width(), area.height() + CaptureScreenDialog::kNameBandHeight));

    // Below the band, the same picture; in it, white around the centred name.
    EXPECT_EQ(named.copy(0, CaptureScreenDialog::kNameBandHeight, area.width(), area.height()), plain);
    const QRect band(0, 0, named.width(), CaptureScreenDialog::kNameBandHeight);
    const int white = countColour(named, band, Qt::white);
    // Multiplied before dividing, because 8 / 10 alone is 0 in integers. A band of 400 by 20 has
    // 8000 pixels, so more than 6400 must be white.
    EXPECT_GT(white, band.width() * band.height() * 8 / 10);
    // A band left entirely white would mean that no name was drawn.
    EXPECT_LT(white, band.width() * band.height());
    const QRect left(0, 0, named.width() / 4, CaptureScreenDialog::kNameBandHeight);
    // Rounding down keeps this inside the picture: at a width of 401 it starts at 300 and is 100
    // wide, ending at column 399.
    const QRect right(named.width() * 3 / 4, 0, named.width() / 4, CaptureScreenDialog::kNameBandHeight);
    EXPECT_EQ(countColour(named, left, Qt::white), left.width() * left.height());
    EXPECT_EQ(countColour(named, right, Qt::white), right.width() * right.height());

    // The grey margins around the image are left out of the picture and come back after.
    EXPECT_EQ(countColour(plain, plain.rect(), Qt::gray), 0);
    // Checked after both captures, so one that left the margins switched off would show here.
    EXPECT_TRUE(document->zoomView()->fillMargins);
}

TEST(Snapshot, ClipboardAndFileAndCancel)
{
    Fixture f;
    ASSERT_NE(f.open(QStringLiteral("Gel 1")), nullptr);
    // Emptied first, so that a picture left by an earlier test cannot pass for this one.
    QApplication::clipboard()->clear();
    {
        CaptureScreenDialog dialog(&f.window, &f.window);
        dialog.show();
        dialog.findChild<QPushButton*>(QStringLiteral("clipboardButton"))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(QApplication::clipboard()->image().size(), dialog.capture().size());
    }
    CaptureScreenDialog dialog(&f.window, &f.window);
    dialog.show();
    // No file name has been given to the scripted dialogs yet, so the first click below counts as
    // a cancel.
    auto* toFile = dialog.findChild<QPushButton*>(QStringLiteral("fileButton"));
    // Cancelled: the dialog stays for another try.
    toFile->click();
    EXPECT_TRUE(dialog.isVisible());
    // A version number is part of the name; the picture is a TIFF file.
    f.dialogs.choose(f.dir.filePath(QStringLiteral("shot.v2")));
    toFile->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(f.dialogs.messages().isEmpty()) << f.dialogs.lastText().toStdString();
    const QString path = f.dir.filePath(QStringLiteral("shot.v2.tif"));
    // A missing or unreadable file gives an empty format and fails here too.
    EXPECT_EQ(QImageReader(path).format(), QByteArray("tiff"));
    EXPECT_EQ(QImageReader(path).size(), dialog.capture().size());
    EXPECT_EQ(FKSettings().diskLastSaveDir(), f.dir.path());
}

TEST(Snapshot, CommandNeedsADocument)
{
    Fixture f;
    EXPECT_FALSE(action(f.window, "actionCapture_Screen")->isEnabled());
    ASSERT_NE(f.open(QStringLiteral("Gel 1")), nullptr);
    EXPECT_TRUE(action(f.window, "actionCapture_Screen")->isEnabled());
    bool shown = false;
    // Queued before the trigger, which does not return while the modal dialog is open; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CaptureScreenDialog*>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        // Ends that loop; without it the trigger below would never return.
        if (dialog)
            dialog->reject();
    });
    action(f.window, "actionCapture_Screen")->trigger();
    EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------- View menu

TEST(ToolWindows, OperationHistoryFollowsItsActionAndTheActiveDocument)
{
    Fixture f;
    QAction* history = action(f.window, "actionUndoView");
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isCheckable());
    // Finding the action by name does not prove that it is in the menu, so the menu's own entries
    // are read.
    QStringList view;
    for (QAction* entry : f.window.findChild<QMenu*>(QStringLiteral("menuView"))->actions())
        view << entry->text();
    EXPECT_TRUE(view.contains(QStringLiteral("Operation History")));

    history->trigger();
    // A QPointer turns null when its window is destroyed, which tells a deleted window from a
    // hidden one.
    QPointer<UndoViewWindow> window = f.window.undoViewWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Operations History"));
    // No document is open yet, so there is no stack to show.
    EXPECT_EQ(window->undoView()->stack(), nullptr);
    history->trigger(); // unchecked: gone
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(history->isChecked());

    DocumentWindow* one = f.open(QStringLiteral("Gel 1"));
    history->trigger();
    window = f.window.undoViewWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->undoView()->stack(), one->undoStack());
    // Called directly, since another trigger would uncheck the action and close the window.
    f.window.on_actionUndoView_triggered(true); // already open: no second window
    EXPECT_EQ(f.window.undoViewWindow(), window.data());
    DocumentWindow* two = f.open(QStringLiteral("Gel 2"));
    EXPECT_EQ(window->undoView()->stack(), two->undoStack());

    // Closed by its own title-bar button: the action follows.
    window->close();
    // close() only posts the deletion, and no event loop runs here to carry it out, so it is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(f.window.undoViewWindow(), nullptr);
    EXPECT_FALSE(history->isChecked());
}

TEST(ToolWindows, ReopenWhereClosedButAlwaysOnAScreen)
{
    Fixture f;
    QAction* history = action(f.window, "actionUndoView");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    history->trigger();
    UndoViewWindow* window = f.window.undoViewWindow();
    ASSERT_NE(window, nullptr);
    const QRect inside(screen.left() + 40, screen.top() + 60, 220, 180);
    window->setGeometry(inside);
    window->close();
    // The old window is gone after this, so the next trigger has to build a new one and place it
    // from what was remembered. The plain pointer above must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    history->trigger();
    ASSERT_NE(f.window.undoViewWindow(), nullptr);
    EXPECT_EQ(f.window.undoViewWindow()->geometry(), inside);

    // Left beyond the screen's corner (a screen that was unplugged): back on the screen.
    f.window.undoViewWindow()->setGeometry(screen.right() + 500, screen.bottom() + 500, 220, 180);
    history->trigger(); // unchecked
    history->trigger();
    ASSERT_NE(f.window.undoViewWindow(), nullptr);
    const QRect placed = f.window.undoViewWindow()->geometry();
    // The whole window must fit, not just its corner. On a 1366 by 768 screen at the origin it was
    // left at 1865, 1267; to pass, x may be at most 1146 and y at most 588.
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
    // Moved back without being shrunk.
    EXPECT_EQ(placed.size(), QSize(220, 180));
}
