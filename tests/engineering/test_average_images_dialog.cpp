// Averaging open documents: the truncated mean, saturation carried over, and
// result names made unique among the unsaved documents only.
#include "EngineeringFixture.h"

#include "tools/AverageImagesDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Selects every listed document and presses OK in the next averaging dialog;
// `parent` receives the dialog's parent.
void averageAll(EngineeringWindow& shown, QWidget** parent = nullptr)
{
    // The handler has to be in place before the action is triggered, since the dialog runs modally
    // inside trigger().
    shown.dialogs.work([parent](QDialog& dialog) {
        if (parent)
            *parent = dialog.parentWidget();
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* model = tree->model();
        // The loop starts at row 1 and adds to the selection already there. Row 0 is left to the
        // dialog, and the "3 images averaged" expected for three documents shows that it is
        // included.
        for (int row = 1; row < model->rowCount(); ++row)
            tree->selectionModel()->select(model->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return int(QDialog::Accepted);
    });
    shown.window.findChild<QAction*>(QStringLiteral("actionAverageImages"))->trigger();
}

} // namespace

TEST(AverageImages, MeanOfThreeWithSaturationKeptAndUniqueNames)
{
    EngineeringWindow shown;
    ScanDataItem* first = shown.openFlat(QStringLiteral("a"), 50, 50, 900);
    ScanDataItem* second = shown.openFlat(QStringLiteral("b"), 50, 50, 903);
    shown.openFlat(QStringLiteral("c"), 50, 50, 906);
    {
        // One pixel at the ceiling in one source only.
        OstrelNative::RawImageClaim claim(second->channelImage(0)->rawImage());
        // The claim lives in its own block so that it ends before the averaging starts to read the
        // same image.
        claim.row(10)[20] = 65535;
    }
    QWidget* parent = nullptr;
    averageAll(shown, &parent);
    EXPECT_EQ(parent, &shown.window);
    ASSERT_EQ(shown.documentCount(), 4);
    ScanDataItem* result = shown.newestDocument();
    EXPECT_EQ(result->name(), QStringLiteral("a_avg"));
    EXPECT_EQ(result->description(), QStringLiteral("3 images averaged"));
    const std::vector<uint16_t> pixels = pixelsOf(result);
    ASSERT_EQ(pixels.size(), 2500u);
    // Row 10, column 20 is index 520. A plain mean there would be (900 + 65535 + 906) / 3 = 22447,
    // but one saturated source is enough to make the result saturated.
    EXPECT_EQ(pixels[10 * 50 + 20], result->channelImage(0)->dataCeiling());
    // Each of the other 2499 pixels is (900 + 903 + 906) / 3 = 903.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint16_t(903)), 2499);
    EXPECT_TRUE(result->undoStack()->baseUnsaved());
    // Averaging must leave its sources as they were.
    EXPECT_EQ(pixelsOf(first), std::vector<uint16_t>(2500, 900));

    // The unsaved result holds the name now; the next one counts on.
    averageAll(shown);
    // The second run also selects the first result, yet the name is still built on "a" and not on
    // "a_avg".
    ASSERT_EQ(shown.documentCount(), 5);
    EXPECT_EQ(shown.newestDocument()->name(), QStringLiteral("a_avg [1]"));
}

TEST(AverageImages, DifferentSizesAreRefused)
{
    EngineeringWindow shown;
    shown.openFlat(QStringLiteral("a"), 50, 50, 900);
    // Only the width differs, which is enough for a refusal. The count stays at 2 because no
    // result document is opened.
    shown.openFlat(QStringLiteral("b"), 40, 50, 900);
    averageAll(shown);
    EXPECT_EQ(shown.documentCount(), 2);
    EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("Selected images are not the same size"));
    EXPECT_EQ(shown.dialogs.messages().last().title, QStringLiteral("Lumisto"));
}

TEST(AverageImages, SumsDoNotOverflowForManyBrightImages)
{
    // 70000 x 65534 passes 32 bits many times over.
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{4, 1}, 65535);
    {
        OstrelNative::RawImageClaim claim(*image);
        // The value is one below 65535, so the pixels test the sum and not the handling of
        // saturation.
        std::fill(claim.data(), claim.data() + 4, uint16_t(65534));
    }
    // The same pointer is repeated, so 70000 images cost the memory of one. The vector does not
    // own it, and `image` must outlive the call.
    std::vector<const OstrelNative::RawImage*> images(70000, image.get());
    const auto average = AverageImagesDialog::average(images);
    OstrelNative::RawImageConstClaim claim(*average);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(claim.data()[i], 65534);
}
