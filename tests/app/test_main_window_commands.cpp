// The main window as a user meets it first: its place and size on a laptop
// screen, its menus and tool bar with their texts, shortcuts and pictures, the
// commands that need a document, and the document window's own tool bar.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "views/ImageInfoDialog.h"
#include "document/UndoStack.h"
#include "image/ImageTransform.h"
#include "results/DataTableWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Looks an action up by object name among all children of the window. It returns null for an
// unknown name, so a caller that dereferences the result without a check expects the name to
// exist.
QAction* action(QObject& window, const char* name)
{
    return window.findChild<QAction*>(QLatin1String(name));
}

// Turns a tool bar's actions into object names that can be compared with one expected list, which
// checks order, grouping and completeness together. Separators become "-", and widget actions are
// left out because they stand for embedded controls rather than commands.
QStringList entries(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions) {
        if (qobject_cast<QWidgetAction*>(a))
            continue;
        texts << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    return texts;
}

// Gives a menu's entries in order: "-" for a separator, the submenu's object name for a submenu,
// otherwise the action's object name, or its text if it has none. An unknown menu gives an empty
// list, which then fails the comparison instead of crashing.
QStringList menuEntries(MainWindow& window, const char* name)
{
    auto* menu = window.findChild<QMenu*>(QLatin1String(name));
    if (!menu)
        return {};
    // The menu is never popped up here, so the signal is sent by hand. Whatever the window fills
    // in or enables when the menu opens has then been done before the entries are read.
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            texts << QStringLiteral("-");
        else if (a->menu())
            texts << a->menu()->objectName();
        else
            texts << (a->objectName().isEmpty() ? a->text() : a->objectName());
    }
    return texts;
}

// Saves a picture only when the environment variable is set, so an ordinary run leaves no files
// behind. The result of the save is ignored, and no test depends on it.
void keepScreenshot(const QImage& shot, const QString& name)
{
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Adds documents to the shown main window. A scan is written into the fixture's directory and its
// path handed over as if it had come from the command line, so no file dialog is involved.
struct Fixture : ShownMainWindow
{
    DocumentWindow* open(const QString& name)
    {
        window.processCommandLineParameters(writeGelScan(dir.path(), name));
        // The newest document is expected at the end of the list. With no document at all the
        // index is -1, and value() then returns null instead of reading out of range, which
        // callers catch with ASSERT_NE.
        return window.documentWindows().value(window.documentWindows().size() - 1);
    }
};

} // namespace

// Checks the placing rule as plain arithmetic, with no window shown. With nothing stored, the size
// is the screen's less 100 each way: 1366 x 768 gives 1266 x 668. A stored rectangle keeps its
// size where it fits and is moved just far enough to lie on the screen.
TEST(MainWindowGeometry, FirstStartAndStoredRectanglesLieOnTheScreen)
{
    const QRect laptop(0, 0, 1366, 768);
    const QRect wide(0, 0, 1280, 800);
    const QRect desk(0, 0, 1920, 1080);
    const QRect none; // never stored
    struct Case
    {
        const char* what;
        QRect screen;
        QRect stored;
        QRect expected;
    };
    // The moved cases follow from screen size less window size. Past the right edge, x becomes
    // 1920 - 800 = 1120; below the bottom, y becomes 768 - 600 = 168; on the vanished screen both
    // apply, giving 1366 - 900 = 466 and 768 - 500 = 268. A window larger than the screen is cut
    // down to 1366 x 768.
    const Case cases[] = {
        {"first start, laptop", laptop, none, QRect(50, 10, 1266, 668)},
        {"first start, 1280 x 800", wide, none, QRect(50, 10, 1180, 700)},
        {"first start, desk", desk, none, QRect(50, 50, 1820, 980)},
        {"stored on the screen", laptop, QRect(100, 40, 800, 600), QRect(100, 40, 800, 600)},
        {"stored past the right edge", desk, QRect(1900, 100, 800, 600), QRect(1120, 100, 800, 600)},
        {"stored left of the screen", desk, QRect(-300, 100, 800, 600), QRect(0, 100, 800, 600)},
        {"stored below the bottom", laptop, QRect(100, 700, 800, 600), QRect(100, 168, 800, 600)},
        {"stored larger than the screen", laptop, QRect(0, 0, 1920, 1080), QRect(0, 0, 1366, 768)},
        {"stored on a screen that is gone", laptop, QRect(2000, 300, 900, 500), QRect(466, 268, 900, 500)},
    };
    for (const Case& c : cases) {
        const QRect placed = MainWindow::placedGeometry(c.stored, {c.screen}, c.screen);
        EXPECT_EQ(placed, c.expected) << c.what;
        // Holds for every row whatever rectangle the table expects, so a wrong entry in the table
        // cannot let a window off the screen pass.
        EXPECT_TRUE(c.screen.contains(placed)) << c.what;
    }
}

// Ties the computed size to the real widgets: a window whose contents demand more height than 668
// could not take the rectangle worked out for a laptop.
TEST(MainWindowGeometry, TheWindowTakesTheFirstStartSizeOfALaptopScreen)
{
    Fixture f;
    ASSERT_NE(f.open(QStringLiteral("Gel")), nullptr);
    // The table is shown as well, so that its own minimum height counts in the window's.
    f.window.analysisTable()->show();
    ToolBoxDock* dock = f.window.toolBoxDock();
    // The same 1266 x 668 that the first start on a 1366 x 768 screen gives in the geometry test
    // above.
    const QSize laptop(1266, 668);
    // Every page of the tool box column, the tallest included, scrolls rather
    // than making the window taller than the screen.
    for (int page = 0; page < dock->pages()->count(); ++page) {
        dock->pages()->setCurrentIndex(page);
        // A page change reaches the window's layout through posted events. Without this the size
        // hint could still be that of the page before.
        QApplication::processEvents();
        EXPECT_LE(f.window.minimumSizeHint().height(), laptop.height()) << "page " << page;
        f.window.resize(laptop);
        QApplication::processEvents();
        // Qt enlarges a window that is resized below its layout's minimum, so an exact match shows
        // that width and height were both accepted.
        EXPECT_EQ(f.window.size(), laptop) << "page " << page;
    }
    // Back to the first page, so that the picture does not depend on which page the loop ended
    // with.
    dock->pages()->setCurrentIndex(0);
    keepScreenshot(f.window.grab().toImage(), QStringLiteral("main-window-1366x768.png"));
}

// Compares whole lists, so an entry that is added, dropped or moved fails the test. It then checks
// each command's properties from a table, and last the enabled states while documents are opened
// one after another.
TEST(MainWindowCommands, MenusAndToolBarFollowTheActionTable)
{
    Fixture f;
    EXPECT_EQ(menuEntries(f.window, "menuFile"),
              QStringList({"actionNewProtocol", "actionOpen", "menuRecent_Files", "menuRecent_Protocols", "-", "actionSave", "actionSaveAs", "-", "actionClose",
                           "actionClose_All", "-", "menuExport", "-", "actionImage_Info", "-", "actionPage_Setup",
                           "actionPrint", "-", "actionExit"}));
    EXPECT_EQ(menuEntries(f.window, "menuView"),
              QStringList({"actionImageOverview", "actionImageTransform", "actionUndoView"}));
    EXPECT_EQ(menuEntries(f.window, "menuWindow"),
              QStringList({"actionTile", "actionTileHorizontal", "actionTileVertical", "actionCascade", "-",
                           "actionImitateZoom", "actionImitateTransform", "-", "actionNext", "actionPrevious"}));
    EXPECT_EQ(entries(f.window.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions()),
              QStringList({"actionNewProtocol", "actionOpen", "actionSave", "actionPrint", "actionCapture_Screen", "-", "actionUndo",
                           "actionRedo", "-", "actionDataTable", "actionLaneProfile", "actionStandardCurve",
                           "actionReport", "-", "actionTutorial", "actionQuickStart",
                           "actionDefaultProtocolSetup"}));
    EXPECT_EQ(menuEntries(f.window, "menuEdit"),
              QStringList({"actionMenuUndo", "actionMenuRedo", "-", "actionCopy", "actionCut", "actionPaste",
                           "actionDelete", "actionSelect_All", "-", "actionCapture_Screen", "-",
                           "actionDefault_Instrument", "actionInstrument_Setup", "-", "actionReportPreferences",
                           "actionPreferences"}));

    struct Row
    {
        const char* name;
        const char* text;
        const char* tip; // null: the text
        // An empty sequence means that the action must have no shortcut. The standard keys are
        // resolved by Qt for the platform the test runs on.
        QKeySequence shortcut;
        // When false, the icon is not looked at, so such a row does not claim that the action has
        // none.
        bool icon;
        bool checkable;
    };
    // Undo and Redo each appear twice. The Edit menu's actions carry the shortcuts and the tool
    // bar's have none, because Qt treats one key sequence on two active actions as ambiguous and
    // triggers neither.
    const Row rows[] = {
        {"actionOpen", "Open...", "Open Lumisto Documents", QKeySequence::Open, true, false},
        {"actionSave", "Save", "Save the current image file", QKeySequence::Save, true, false},
        {"actionSaveAs", "Save As...", "Save the current image file with a new name", QKeySequence::SaveAs, false,
         false},
        {"actionImage_Info", "Image Info...", "Image Info", QKeySequence(QStringLiteral("Ctrl+I")), false, false},
        {"actionPrint", "Print...", "Print the current image", QKeySequence::Print, true, false},
        {"actionMenuUndo", "Undo", nullptr, QKeySequence::Undo, true, false},
        {"actionMenuRedo", "Redo", nullptr, QKeySequence::Redo, true, false},
        {"actionUndo", "Undo", nullptr, QKeySequence(), true, false},
        {"actionRedo", "Redo", nullptr, QKeySequence(), true, false},
        {"actionCopy", "Copy", nullptr, QKeySequence::Copy, false, false},
        {"actionSelect_All", "Select All", nullptr, QKeySequence::SelectAll, false, false},
        {"actionCapture_Screen", "Snapshot...", "Take a snapshot of the current image",
         QKeySequence(QStringLiteral("Ctrl+Shift+C")), true, false},
        {"actionLumisto_Help", "Lumisto Help", nullptr, QKeySequence::HelpContents, false, false},
        {"actionDataTable", "Analysis Table", "Show/hide the analysis table", QKeySequence(), true, true},
        {"actionLaneProfile", "Lane Profile", "Show/hide the lane profile window", QKeySequence(), true, true},
        {"actionStandardCurve", "Standard Curve", "Show/hide the standard curve window", QKeySequence(), true, true},
        {"actionTutorial", "Tutorials", "Lumisto tutorials", QKeySequence(), true, false},
        {"actionQuickStart", "Start Page", "Show the start page", QKeySequence(), true, false},
        {"actionDefaultProtocolSetup", "Default Protocols", "Setup the default protocols", QKeySequence(), true,
         false},
        {"actionDefault_Instrument", "Default Imager...", "Default Imager", QKeySequence(), false, false},
        {"actionInstrument_Setup", "Instrument Setup...", "Instrument Setup", QKeySequence(), false, false},
        {"actionImageOverview", "Image Overview", nullptr, QKeySequence(), false, true},
        {"actionImageTransform", "Image Transform", nullptr, QKeySequence(), false, true},
        {"actionUndoView", "Operation History", nullptr, QKeySequence(), false, true},
        {"actionImitateZoom", "Imitate Zoom", nullptr, QKeySequence(), false, false},
        {"actionImitateTransform", "Imitate Transform", nullptr, QKeySequence(), false, false},
    };
    for (const Row& row : rows) {
        QAction* a = action(f.window, row.name);
        // Stops the test at a missing action, since the checks below dereference it.
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->text(), QLatin1String(row.text)) << row.name;
        // Texts ending in dots have their tip spelled out in the table. Qt drops the dots when it
        // derives a tip from the text, so falling back to the text works only for rows without
        // them.
        EXPECT_EQ(a->toolTip(), QLatin1String(row.tip ? row.tip : row.text)) << row.name;
        EXPECT_EQ(a->shortcut(), row.shortcut) << row.name;
        EXPECT_EQ(a->isCheckable(), row.checkable) << row.name;
        if (row.icon) {
            // The picture exists in the resources and is drawn at the tool bar's size.
            EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << row.name;
            // pixmap() may shrink a larger picture to the size asked for, so the first size the
            // icon really holds is checked too. For an icon without sizes value(0) gives an
            // invalid size, and the check fails cleanly.
            EXPECT_EQ(a->icon().availableSizes().value(0), QSize(24, 24)) << row.name;
        }
    }

    // Commands on a document wait for one; the Imitate commands for a second.
    struct State
    {
        int documents;
        // The states expected with that number of documents open: document for commands that need
        // one, imitate for those that need a second one to act on.
        bool document, imitate;
    };
    // The states run in rising order on one window, and only the missing documents are opened:
    // none, then "Gel 1", then "Gel 2".
    for (const State& s : {State{0, false, false}, State{1, true, false}, State{2, true, true}}) {
        while (f.window.documentWindows().size() < s.documents)
            f.open(QStringLiteral("Gel %1").arg(f.window.documentWindows().size() + 1));
        // Called for its signal alone; the list is dropped. The enabled states are read after the
        // Window menu has been told that it is about to open.
        menuEntries(f.window, "menuWindow");
        for (const char* name : {"actionImage_Info", "actionPrint", "actionCapture_Screen", "actionSave", "actionClose"})
            EXPECT_EQ(action(f.window, name)->isEnabled(), s.document) << s.documents << " " << name;
        for (const char* name : {"actionImitateZoom", "actionImitateTransform"})
            EXPECT_EQ(action(f.window, name)->isEnabled(), s.imitate) << s.documents << " " << name;
    }
}

// Checks the document window's own tool bar by position, so the order of the eight actions is part
// of what is fixed here.
TEST(MainWindowCommands, TheDocumentWindowHasItsEightPictureActions)
{
    Fixture f;
    DocumentWindow* window = f.open(QStringLiteral("Gel"));
    ASSERT_NE(window, nullptr);
    struct Row
    {
        const char* text;
        const char* tip;
        QKeySequence shortcut;
        bool checkable;
    };
    const Row rows[] = {
        {"D", "Display Gel Options", QKeySequence(Qt::CTRL + Qt::Key_D), false},
        {"+", "Zoom in", QKeySequence(Qt::CTRL + Qt::Key_Plus), false},
        {"-", "Zoom out", QKeySequence(Qt::CTRL + Qt::Key_Minus), false},
        {"F", "Fit in window", QKeySequence(Qt::CTRL + Qt::Key_F), false},
        {"T", "Image Transform", QKeySequence(Qt::CTRL + Qt::Key_T), false},
        {"L", "Change image colors", QKeySequence(Qt::CTRL + Qt::Key_L), false},
        {"3D", "Switch to 3D view", QKeySequence(Qt::CTRL + Qt::Key_3), true},
        {"I", "Image Info", QKeySequence(), false},
    };
    QList<QAction*> actions;
    for (QAction* a : window->toolBar()->actions()) {
        // Only widget actions are skipped. A separator would be kept and break the count of eight.
        if (!qobject_cast<QWidgetAction*>(a))
            actions << a;
    }
    // Guards the loop below, which indexes both lists up to 7.
    ASSERT_EQ(actions.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const Row& row = rows[i];
        QAction* a = actions.at(i);
        EXPECT_EQ(a->text(), QLatin1String(row.text)) << i;
        EXPECT_EQ(a->toolTip(), QLatin1String(row.tip)) << row.text;
        EXPECT_EQ(a->shortcut(), row.shortcut) << row.text;
        EXPECT_EQ(a->isCheckable(), row.checkable) << row.text;
        EXPECT_TRUE(a->isEnabled()) << row.text;
        EXPECT_FALSE(a->icon().pixmap(24, 24).isNull()) << row.text;
    }
    keepScreenshot(window->grab().toImage(), QStringLiteral("document-window-tool-bar.png"));
}

// Triggers the same dialog from two places and checks that it belongs to the window it was called
// from. Looking at the information must leave no step on the document's undo stack.
TEST(MainWindowCommands, ImageInfoOpensFromTheFileMenuAndTheDocumentToolBar)
{
    Fixture f;
    DocumentWindow* window = f.open(QStringLiteral("Gel"));
    ASSERT_NE(window, nullptr);
    QAction* info = nullptr;
    // This action is found by its text "I", the same text the tool bar test expects.
    for (QAction* a : window->toolBar()->actions())
        if (a->text() == QLatin1String("I"))
            info = a;
    ASSERT_NE(info, nullptr);

    struct Route
    {
        QAction* command;
        QWidget* parent;
        const char* shot;
    };
    // The File menu's dialog must have the main window as parent, the tool bar's the document
    // window. Only the first route keeps a picture.
    for (const Route& route : {Route{action(f.window, "actionImage_Info"), &f.window, "image-info.png"},
                               Route{info, window, nullptr}}) {
        QWidget* shown = nullptr;
        QWidget* parent = nullptr;
        // Queued before the trigger, because trigger() does not return while the modal dialog is
        // open. The timer fires in the dialog's own event loop, so the captured locals of this
        // pass are still alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ImageInfoDialog*>(QApplication::activeModalWidget());
            shown = dialog;
            if (!dialog)
                return;
            // Read while the dialog is open, since it may be gone once trigger() returns.
            // Afterwards shown is only compared with null and never dereferenced.
            parent = dialog->parentWidget();
            if (route.shot)
                keepScreenshot(dialog->grab().toImage(), QLatin1String(route.shot));
            // Ends the dialog's event loop. Without it trigger() would wait for a user.
            dialog->reject();
        });
        route.command->trigger();
        EXPECT_NE(shown, nullptr) << route.command->objectName().toStdString();
        EXPECT_EQ(parent, route.parent);
    }
    EXPECT_EQ(window->undoStack()->count(), 0);
}

// Gives the active document a zoom, a position and a transform, then copies them with the two
// commands in turn, to show that each carries over its own part only.
TEST(MainWindowCommands, ImitateZoomAndTransformReachEveryOtherDocument)
{
    Fixture f;
    DocumentWindow* a = f.open(QStringLiteral("A"));
    DocumentWindow* b = f.open(QStringLiteral("B"));
    DocumentWindow* c = f.open(QStringLiteral("C"));
    ASSERT_TRUE(a && b && c);
    // The document opened last is the active one, and so the source that the Imitate commands copy
    // from.
    ASSERT_EQ(f.window.activeDocumentWindow(), c);
    c->zoomView()->setZoom(4.0);
    c->zoomView()->centerOnPoint(QPointF(60, 50), true);
    OstrelNative::ImageTransformParameters transform = c->zoomView()->imageTransform();
    transform.lowFraction = 0.2f;
    transform.highFraction = 0.6f;
    // Flipping the current value makes the source differ from documents left at the same initial
    // setting. That difference tells below whether a transform was copied.
    transform.invert = !transform.invert;
    c->zoomView()->setImageTransform(transform);
    const QRect visible = c->zoomView()->visibleImageRect();

    action(f.window, "actionImitateZoom")->trigger();
    for (DocumentWindow* other : {a, b}) {
        EXPECT_DOUBLE_EQ(other->zoomView()->currentZoom(), 4.0);
        // Centres are compared within one pixel, as the visible area is a whole-number rectangle
        // and its centre is rounded.
        EXPECT_NEAR(other->zoomView()->visibleImageRect().center().x(), visible.center().x(), 1);
        EXPECT_NEAR(other->zoomView()->visibleImageRect().center().y(), visible.center().y(), 1);
        // Zoom alone must not bring the transform along: the others still have the opposite invert
        // setting until the second command runs.
        EXPECT_NE(other->zoomView()->imageTransform().invert, transform.invert);
    }
    action(f.window, "actionImitateTransform")->trigger();
    for (DocumentWindow* other : {a, b}) {
        EXPECT_FLOAT_EQ(other->zoomView()->imageTransform().lowFraction, 0.2f);
        EXPECT_FLOAT_EQ(other->zoomView()->imageTransform().highFraction, 0.6f);
        EXPECT_EQ(other->zoomView()->imageTransform().invert, transform.invert);
    }
}
