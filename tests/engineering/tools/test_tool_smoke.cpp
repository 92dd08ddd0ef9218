// Each tool of this set built, shown and grabbed, with the controls a user
// needs visible.
#include "../EngineeringFixture.h"

#include "tools/BulbWarmupDialog.h"
#include "tools/ChessBoardDialog.h"
#include "tools/FlatFieldImageDialog.h"
#include "tools/HDRDialog.h"
#include "tools/ImageProfileWindow.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds five tool windows in turn over one fixture window that holds two open flat images, and
// checks how each looks to a user. Every table row pairs a factory with the title and the child
// object names expected of it. The loop makes a widget, shows it, grabs its picture, checks it and
// deletes it before the next row starts.
TEST(ToolSmoke, ToolsShowTheirControls)
{
    EngineeringWindow shown;
    shown.openFlat(QStringLiteral("A"), 60, 40, 3000);
    shown.openFlat(QStringLiteral("B"), 60, 40, 1200);

    struct Tool
    {
        const char* file;
        const char* title;
        std::function<QWidget*()> make;
        QStringList visible;
    };
    const Tool tools[] = {
        {"flat_field.png", "Flat Field Image",
         [&] {
             // The deduced return type is the dialog's own pointer type; std::function converts it
             // to QWidget* for the loop.
             auto* d = new FlatFieldImageDialog(&shown.window, &shown.window);
             d->fillImageList();
             return d;
         },
         {"flatRadioButton", "ratioRadioButton", "treeView", "lineEdit", "createTraceCheckBox"}},
        {"hdr.png", "Create HDR Image",
         [&] {
             auto* d = new HDRDialog(&shown.window, &shown.window);
             d->fillImageList();
             return d;
         },
         {"treeView", "lineEdit", "sixteenBitCheckBox"}},
        {"image_profile.png", "Image Profile", [&] { return new ImageProfileWindow(&shown.window, &shown.window); },
         {"plot", "gridCheckBox", "normButton", "exportButton"}},
        {"chess_board.png", "Box Counter", [&] { return new ChessBoardDialog(&shown.window, &shown.window); },
         {"stddevLineEdit", "squaresLineEdit", "tableWidget", "cbHLineEdit", "cbVLineEdit"}},
        {"bulb_warmup.png", "Bulb Warmup Test", [&] { return new BulbWarmupDialog(&shown.window); },
         {"plot", "exposureLineEdit", "startPushButton", "stopPushButton", "exportPushButton", "closeButton"}},
    };
    for (const Tool& tool : tools) {
        QWidget* widget = tool.make();
        widget->show();
        // Pending show, layout and paint events run here, so the grab and the sizes below see the
        // settled window.
        QApplication::processEvents();
        const QPixmap picture = widget->grab();
        EXPECT_FALSE(picture.isNull()) << tool.file;
        EXPECT_EQ(widget->windowTitle(), QString::fromLatin1(tool.title));
        // Everything fits a small laptop screen.
        EXPECT_LE(widget->frameGeometry().width(), 1366) << tool.file;
        // frameGeometry counts the title bar and borders as well as the contents.
        EXPECT_LE(widget->frameGeometry().height(), 768) << tool.file;
        for (const QString& name : tool.visible) {
            QWidget* child = widget->findChild<QWidget*>(name);
            // Stops the test on a missing child, because the next line dereferences it.
            ASSERT_NE(child, nullptr) << tool.file << " " << name.toStdString();
            // isVisible is true only if the parents are shown too, so a control on a hidden page
            // fails.
            EXPECT_TRUE(child->isVisible()) << tool.file << " " << name.toStdString();
        }
        if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
            picture.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QString::fromLatin1(tool.file)));
        // The parent window would otherwise keep the widget, still shown, while later tools are
        // checked.
        delete widget;
    }
}

} // namespace
