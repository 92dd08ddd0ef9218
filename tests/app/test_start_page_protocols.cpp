// The Start Page's protocol column: the recent protocols open from their
// links, and "New...", "Open..." and "Run Default Protocol..." act, with the
// simulated Nimbra imager as the default imager.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "FileIO.h"
#include "ProtocolIO.h"
#include "app/StartupGuideDialog.h"
#include "imagers/ImagerManager.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "widgets/LinkedTextLabel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Searches the whole tree below the parent for a widget by object name and type. A miss is
// recorded with the name but does not stop the test: the null pointer is still returned, so a
// caller that dereferences it at once crashes after that message.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The Nimbra imager offered and made the default, its manager running, and
// the Start Page open over the main window.
struct StartPageFixture
{
    // Declared before the window, so it is built first and destroyed last: the offer holds for the
    // window's whole life.
    NimbraOffered offered;
    ShownMainWindow shown;
    // Turns null by itself when the dialog is deleted, which pageClosed() relies on.
    QPointer<StartupGuideDialog> page;

    StartPageFixture()
    {
        // Stored before the manager is made, so the default is already type 1 whenever the manager
        // reads it.
        FKSettings().setDefaultImager(1);
        shown.window.createImagerManager();
    }
    ~StartPageFixture()
    {
        // Runs before the members are destroyed: no protocol window counts as changed, and the
        // manager is released while the main window still exists.
        for (ProtocolWindow* window : shown.window.fileIO()->protocolWindows())
            window->setSaved();
        shown.window.releaseImagerManager();
    }
    void openPage()
    {
        shown.window.on_actionQuickStart_triggered();
        page = shown.window.startPage();
        // A failed ASSERT leaves only this helper, not the calling test, which would go on with a
        // null page.
        ASSERT_TRUE(page);
    }
    // Closed: gone once the deferred deletes ran.
    bool pageClosed()
    {
        // A deferred delete is only a posted event, and no event loop runs here, so it is sent by
        // hand. This matters for both answers: a page that must stay has to survive its pending
        // deletes too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page.isNull() && shown.window.startPage() == nullptr;
    }
    QString writeProtocol(const QString& name, const QString& title)
    {
        ProtocolSettings settings(1);
        settings.setReportTitle(title);
        const QString path = QDir(shown.dir.path()).filePath(name);
        saveProtocolFile(&settings, path);
        return path;
    }
};

} // namespace

TEST(StartPageProtocols, RecentProtocolsOpenFromTheirLinks)
{
    StartPageFixture f;
    // Two dots in the name: only the last suffix may be cut, so the label must read "Monday.v2"
    // and not "Monday".
    const QString monday = f.writeProtocol(QStringLiteral("Monday.v2.ptl"), QStringLiteral("Blot of Monday"));
    const QString broken = QDir(f.shown.dir.path()).filePath(QStringLiteral("broken.ptl"));
    TemporaryHome::writeFile(broken, "not a protocol");
    const QString tuesday = f.writeProtocol(QStringLiteral("Tuesday.ptl"), QStringLiteral("Blot of Tuesday"));
    // The order of this list is the order of the labels. Three entries for five labels leave the
    // last two empty, and the list is stored before the page is opened.
    FKSettings().setRecentProtocolList({broken, monday, tuesday});
    f.openPage();
    EXPECT_TRUE(child<QWidget>(*f.page, "protGroupBox")->isVisible());
    EXPECT_TRUE(child<QWidget>(*f.page, "recentProtGroupBox")->isVisible());
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        f.page->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("start-page-protocols.png"));

    // What one label must show. The path decides most of it: it is the tool tip and the data, and
    // an empty one means a disabled label without a picture.
    struct Shown
    {
        const char* label;
        QString text;
        QString path;
    };
    for (const Shown& s : {Shown{"prot1Label", QStringLiteral("broken"), broken},
                           Shown{"prot2Label", QStringLiteral("Monday.v2"), monday},
                           Shown{"prot3Label", QStringLiteral("Tuesday"), tuesday}, Shown{"prot4Label", {}, {}},
                           Shown{"prot5Label", {}, {}}}) {
        auto* label = child<LinkedTextLabel>(*f.page, s.label);
        EXPECT_EQ(label->text(), s.text) << s.label;
        EXPECT_EQ(label->toolTip(), s.path) << s.label;
        // The tag is 1 on the empty labels too, so it does not tell whether a link has a file; the
        // data does.
        EXPECT_EQ(label->tag, 1) << s.label;
        EXPECT_EQ(label->data.toString(), s.path) << s.label;
        EXPECT_EQ(label->isEnabled(), !s.path.isEmpty()) << s.label;
        // A link shows the protocol picture before its name.
        const bool icon = label->iconLabel() && !label->iconLabel()->pixmap(Qt::ReturnByValue).isNull();
        EXPECT_EQ(icon, !s.path.isEmpty()) << s.label;
    }

    // A protocol that fails to open leaves the page open; one that opens closes it.
    auto* first = child<LinkedTextLabel>(*f.page, "prot1Label");
    // The signal is emitted directly, without a mouse event, and carries the label itself, whose
    // data holds the path.
    emit first->labelClicked(first);
    EXPECT_EQ(f.shown.dialogs.messages().size(), 1);
    EXPECT_TRUE(f.shown.window.fileIO()->protocolWindows().isEmpty());
    EXPECT_FALSE(f.pageClosed());
    auto* second = child<LinkedTextLabel>(*f.page, "prot2Label");
    emit second->labelClicked(second);
    EXPECT_TRUE(f.pageClosed());
    // Exactly one window: the broken file opened before it must not have left one behind.
    const QList<ProtocolWindow*> windows = f.shown.window.fileIO()->protocolWindows();
    ASSERT_EQ(windows.size(), 1);
    // Compared as file infos, so two spellings of the same path count as equal.
    EXPECT_EQ(QFileInfo(windows.first()->filePath()), QFileInfo(monday));
    // The title was written only into Monday's file, so it shows that the file's content was
    // loaded and not just its path noted.
    EXPECT_EQ(windows.first()->protocolSettings()->reportTitle(), QStringLiteral("Blot of Monday"));
}

TEST(StartPageProtocols, OpenStaysOnCancelAndClosesWhenTheProtocolOpened)
{
    StartPageFixture f;
    const QString monday = f.writeProtocol(QStringLiteral("Monday.ptl"), QStringLiteral("Blot of Monday"));
    f.openPage();
    auto* open = child<QPushButton>(*f.page, "openProtButton");
    EXPECT_EQ(open->text(), QStringLiteral("Open..."));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Open an existing Protocol"));

    // Cancelled: nothing chosen, the page stays.
    open->click();
    // The count shows that the dialog did come up; a button that did nothing would pass the other
    // two checks as well.
    EXPECT_EQ(f.shown.dialogs.fileDialogCount(), 1);
    EXPECT_FALSE(f.pageClosed());
    EXPECT_TRUE(f.page->isVisible());

    // Queued before the click, because the file dialog is asked for while the click is handled.
    f.shown.dialogs.choose(monday);
    open->click();
    EXPECT_TRUE(f.pageClosed());
    const QList<ProtocolWindow*> windows = f.shown.window.fileIO()->protocolWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(QFileInfo(windows.first()->filePath()), QFileInfo(monday));
}

TEST(StartPageProtocols, NewOpensANewProtocolWindowAndClosesThePage)
{
    StartPageFixture f;
    f.openPage();
    auto* button = child<QPushButton>(*f.page, "newProtButton");
    EXPECT_EQ(button->toolTip(), QStringLiteral("Create a new Protocol"));
    button->click();
    EXPECT_TRUE(f.pageClosed());
    const QList<ProtocolWindow*> windows = f.shown.window.fileIO()->protocolWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.first()->filePath().isEmpty());
    // The type comes from the default the fixture stored; nothing on the page chose it.
    EXPECT_EQ(windows.first()->protocolSettings()->imagerType(), 1);
    // Null only when no override cursor is set, so a busy cursor left behind would fail here.
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_TRUE(f.shown.dialogs.messages().isEmpty());
}

TEST(StartPageProtocols, RunDefaultProtocolRunsTheNimbrasDefaultProtocol)
{
    // Declared before the fixture, so it outlives the window and the manager.
    ScopedDeviceClock clock;
    StartPageFixture f;
    f.openPage();
    auto* button = child<QPushButton>(*f.page, "defaultButton");
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Run the default Protocol"));

    // Yes to the simulation.
    f.shown.dialogs.answer(QMessageBox::Yes);
    button->click();
    EXPECT_TRUE(f.pageClosed());
    const QList<ProtocolWindow*> windows = f.shown.window.fileIO()->defaultProtocolWindows(1);
    ASSERT_EQ(windows.size(), 1);
    ProtocolWindow* window = windows.first();
    EXPECT_TRUE(window->isRunning());
    ASSERT_NE(window->stateMachine(), nullptr);
    // The run is stopped instead of being played to its end. The wait is needed because the
    // fixture releases the manager next, which must not happen under a running protocol.
    window->stateMachine()->stopMachine();
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
}

// Shown for the Nimbra imager only.
TEST(StartPageProtocols, RunDefaultProtocolIsOfferedForTheNimbraOnly)
{
    StartPageFixture f;
    // Type 1 comes last, so the button must also come back after three pages without it, and the
    // default ends as the fixture set it.
    for (int type : {2, 3, 4, 1}) {
        f.shown.window.imagerManager()->setDefaultImager(type);
        f.openPage();
        EXPECT_EQ(child<QPushButton>(*f.page, "defaultButton")->isVisible(), type == 1) << type;
        f.page->close();
        // The page must be gone before the next pass, which needs one built under its own default
        // imager.
        ASSERT_TRUE(f.pageClosed());
    }
}

