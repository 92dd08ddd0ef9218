// The multi-channel viewer offers only unused documents of the first chosen
// size, and its rows drive red, blue and green in that order.
#include "EngineeringFixture.h"

#include "tools/MultiChannelViewerDialog.h"

#include "views/MultiImageZoomViewWidget.h"

#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(MultiChannelViewer, OffersUnusedDocumentsOfTheChosenSizeAndMapsRowsToColours)
{
    EngineeringWindow shown;
    ScanDataItem* a = shown.openFlat(QStringLiteral("a"), 50, 50, 100);
    ScanDataItem* b = shown.openFlat(QStringLiteral("b"), 50, 50, 200);
    ScanDataItem* other = shown.openFlat(QStringLiteral("other"), 40, 50, 300);
    MultiChannelViewerDialog dialog(&shown.window);
    auto* view = dialog.findChild<MultiImageZoomViewWidget*>(QStringLiteral("multiChannelWidget"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(dialog.candidates(), std::vector<ScanDataItem*>({a, b, other}));

    dialog.selectDocument(1, a); // "Blue Channel:"
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("channel2LineEdit"))->text(), QStringLiteral("a"));
    EXPECT_NE(view->channelTransform(MultiImageZoomViewWidget::Blue), nullptr);
    EXPECT_EQ(view->channelTransform(MultiImageZoomViewWidget::Green), nullptr);
    EXPECT_EQ(dialog.candidates(), std::vector<ScanDataItem*>({b}));

    dialog.selectDocument(2, b); // "Green Channel:"
    EXPECT_NE(view->channelTransform(MultiImageZoomViewWidget::Green), nullptr);
    EXPECT_TRUE(dialog.candidates().empty());

    // Clearing every row lets another size in, and leaves the picture black
    // rather than the grey of a viewer that never showed anything.
    dialog.show();
    const auto shot = [&dialog](const char* name) {
        const QImage picture = dialog.grab().toImage();
        if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
            picture.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QLatin1String(name)));
    };
    shot("multi-channel-viewer-two-channels.png");
    dialog.selectDocument(1, nullptr);
    dialog.selectDocument(2, nullptr);
    shot("multi-channel-viewer-cleared.png");
    const QPoint middle(view->viewport()->width() / 2, view->viewport()->height() / 2);
    EXPECT_EQ(view->viewport()->grab().toImage().pixelColor(middle), QColor(Qt::black));
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("channel2LineEdit"))->text().isEmpty());
    EXPECT_EQ(view->channelTransform(MultiImageZoomViewWidget::Blue), nullptr);
    EXPECT_EQ(dialog.candidates(), std::vector<ScanDataItem*>({a, b, other}));
}
