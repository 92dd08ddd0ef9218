// Every tool of the Prototype menu built here, shown over an open document:
// its window fits a small screen, its title is set and its controls are on
// view. LUMISTO_SCREENSHOT_DIR keeps the pictures.
#include "EngineeringFixture.h"

#include "tools/AverageImagesDialog.h"
#include "tools/BackgroundDialog.h"
#include "tools/BandDetectProtoDialog.h"
#include "tools/CopyPasteLaneFrameDialog.h"
#include "tools/CrashTestDialog.h"
#include "tools/ImageFiltersDialog.h"
#include "tools/ImageScalerDialog.h"
#include "tools/MultiChannelViewerDialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>

TEST(ToolDialogs, EachShowsItsTitleAndButtonsWithinASmallScreen)
{
    EngineeringWindow shown;
    shown.open(QStringLiteral("gel"), 120, 90, [](int x, int y) { return uint16_t(100 * x + y); });
    MainWindow* app = &shown.window;
    const struct
    {
        const char* title;
        std::function<QDialog*()> make;
        QStringList buttons;
    } cases[] = {
        {"Image Filters", [] { return new ImageFiltersDialog(nullptr); }, {"Apply", "Close"}},
        {"Image Scaler", [app] { return new ImageScalerDialog(app); }, {"Resize", "Close", "2x", "3x", "4x"}},
        {"Multi Channel Viewer", [app] { return new MultiChannelViewerDialog(app); }, {"Select", "Close"}},
        {"Average Images", [app] { return new AverageImagesDialog(app); }, {"OK", "Cancel"}},
        {"Subtract Background", [app] { return new BackgroundDialog(app); }, {"Build Image", "Close"}},
        {"Band Detection", [app] { return new BandDetectProtoDialog(app); }, {"Close", "Normalize Sensitivity"}},
        {"Copy Paste Lane Frames", [] { return new CopyPasteLaneFrameDialog(nullptr); }, {"Copy Frame", "Paste Frame"}},
        {"Crash Test", [] { return new CrashTestDialog(nullptr); }, {"Crash", "Cancel", "Division by Zero"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.title));
        EXPECT_LE(dialog->width(), 1366) << c.title;
        EXPECT_LE(dialog->height(), 740) << c.title;
        const QImage shot = dialog->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        for (const QString& text : c.buttons) {
            QAbstractButton* found = nullptr;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->text() == text)
                    found = button;
            }
            ASSERT_NE(found, nullptr) << c.title << ": " << text.toStdString();
            EXPECT_TRUE(found->isVisible()) << c.title << ": " << text.toStdString();
            EXPECT_TRUE(dialog->rect().contains(QRect(found->mapTo(dialog.get(), QPoint(0, 0)), found->size())))
                << c.title << ": " << text.toStdString();
        }
        if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
            shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                          .filePath(QString::fromLatin1(c.title).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                    QStringLiteral(".png")));
    }
}
