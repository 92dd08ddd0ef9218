// The document area makes room for the Analysis Table below it: a protocol
// window whose Run Protocol would leave the area is brought inside, and goes
// back to its place and size when the table goes, unless the user moved it
// meanwhile; a document window keeps its place and size throughout.
#include "ScanFiles.h"
#include "ShownMainWindow.h"

#include "FileIOQt/FileIO.h"
#include "app/DocumentWindow.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(SubWindowFits, AFitForTheTableIsUndoneWhenTheTableGoesUnlessTheUserMovedTheWindow)
{
    ShownMainWindow shown;
    MainWindow& window = shown.window;
    window.processCommandLineParameters(writeGelScan(shown.dir.path(), QStringLiteral("Gel")));
    DocumentWindow* document = window.activeDocumentWindow();
    ASSERT_NE(document, nullptr);
    auto* documentSub = qobject_cast<QMdiSubWindow*>(document->parentWidget());
    ASSERT_NE(documentSub, nullptr);
    ProtocolWindow* protocol = window.fileIO()->newProtocol(2);
    ASSERT_NE(protocol, nullptr);
    auto* protocolSub = qobject_cast<QMdiSubWindow*>(protocol->parentWidget());
    ASSERT_NE(protocolSub, nullptr);
    settle();

    // Both windows whole in the area, their bottoms on its bottom edge.
    QWidget* viewport = window.mdiArea()->viewport();
    const QRect area = viewport->rect();
    const QRect documentPlace(0, area.height() - 400, 420, 400);
    documentSub->setGeometry(documentPlace);
    const QSize protocolSize = protocolSub->size().boundedTo(area.size());
    const QRect protocolPlace(QPoint(area.width() - protocolSize.width(), area.height() - protocolSize.height()),
                              protocolSize);
    protocolSub->setGeometry(protocolPlace);
    settle();
    ASSERT_EQ(documentSub->geometry(), documentPlace);
    ASSERT_EQ(protocolSub->geometry(), protocolPlace);

    QAction* table = window.findChild<QAction*>(QStringLiteral("actionDataTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_FALSE(table->isChecked());
    table->trigger();
    settle();
    ASSERT_LT(viewport->height(), area.height());
    EXPECT_TRUE(viewport->rect().contains(protocolSub->geometry()));
    EXPECT_EQ(documentSub->geometry(), documentPlace);

    // The room comes back: so does the protocol window's place and size.
    table->trigger();
    settle();
    ASSERT_EQ(viewport->rect(), area);
    EXPECT_EQ(protocolSub->geometry(), protocolPlace);
    EXPECT_EQ(documentSub->geometry(), documentPlace);

    // Moved by the user while fitted: it stays where the user put it.
    table->trigger();
    settle();
    const QRect fitted = protocolSub->geometry();
    ASSERT_NE(fitted, protocolPlace);
    const QRect moved = fitted.translated(-10, -5);
    protocolSub->setGeometry(moved);
    table->trigger();
    settle();
    EXPECT_EQ(protocolSub->geometry(), moved);
    EXPECT_EQ(documentSub->geometry(), documentPlace);
}
