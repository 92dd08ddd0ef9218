#include "ShownMainWindow.h"

#include "imagers/ImagerManager.h"
#include "widgets/StatusBar.h"
#include "widgets/StatusBarWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(MainWindowImagers, StatusBarFollowsTheManagersDefaultImager)
{
    ShownMainWindow shown;
    FKSettings().setDefaultImager(4);
    ASSERT_EQ(ImagerManagerIF::instance(), nullptr);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ImagerManagerIF::instance(), manager);

    StatusBar* bar = shown.window.appStatusBar();
    EXPECT_EQ(bar->imagerWidget()->text(), QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122)));
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager not ready"));
    manager->onSetImagerStatus(4, 2);
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager busy"));
    manager->setDefaultImager(3);
    EXPECT_EQ(bar->imagerWidget()->text(), QStringLiteral("Brannoc%1 KQT+").arg(QChar(0x2122)));
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager not ready"));

    QCoreApplication::processEvents();
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("imagers.png"));

    shown.window.releaseImagerManager();
    EXPECT_EQ(shown.window.imagerManager(), nullptr);
    EXPECT_EQ(ImagerManagerIF::instance(), nullptr);
}

} // namespace
