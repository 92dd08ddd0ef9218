// The image filters tool: which kernel sizes and arguments it takes, that a
// filter is one undo step that undoes exactly, and the FFT band-pass.
#include "EngineeringFixture.h"

#include "tools/ImageFiltersDialog.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Drives the image filters tool through its real window and checks what it does to documents. The
// fixture opens the tool by its menu action, and apply() sets the widgets and presses the button
// as a user would, so openTool() has to run first to fill the dialog pointer. Ordinary filters are
// judged by the undo stack and pixels of the open document, the band-pass by the new document it
// adds. The last test skips the window and calls the band-pass function directly on stripes whose
// frequency is known.
struct FiltersTool : EngineeringWindow
{
    ImageFiltersDialog* dialog = nullptr;

    ImageFiltersDialog* openTool()
    {
        window.findChild<QAction*>(QStringLiteral("actionImageFilters"))->trigger();
        dialog = topLevels<ImageFiltersDialog>().value(0);
        return dialog;
    }
    template <class T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    // Chooses the filter by its item data and the kernel by k, types the argument and applies.
    void apply(int kind, int k, const QString& argument)
    {
        auto* filter = child<QComboBox>("filterComboBox");
        filter->setCurrentIndex(filter->findData(kind));
        auto* kernel = child<QComboBox>("kernelComboBox");
        kernel->setCurrentIndex(kernel->findData(k));
        child<QLineEdit>("argSizeLineEdit")->setText(argument);
        child<QPushButton>("applyPushButton")->click();
    }
};

uint16_t noisy(int x, int y)
{
    // The remainder is 0 to 3000, so pixels run from 1000 to 4000. Neighbours differ strongly,
    // noisy(1, 0) being 2917 and noisy(0, 1) 3695, which gives a blur or a minimum something to
    // change.
    return static_cast<uint16_t>(1000 + (x * 7919 + y * 104729) % 3001);
}

} // namespace

TEST(ImageFilters, KernelAndArgumentChecks)
{
    struct Case
    {
        int kind;
        int k;
        const char* argument;
        bool applied;
    };
    // For k = 3 the largest n is 3 * 3 - 1 = 8, so 8 and 9 sit on either side of the upper limit,
    // and 0 just below the lower one.
    const Case cases[] = {
        {7, 13, "", false}, // the square-window filters stop at 9 x 9
        {7, 5, "", true},
        {14, 3, "0", false}, // k nearest: 1 <= n <= k * k - 1
        {14, 3, "9", false},
        {14, 3, "x", false},
        {14, 3, "-1", false},
        {14, 3, "8", true},
        {1, 31, "", true}, // the disk filters take every listed size
    };
    for (const Case& c : cases) {
        FiltersTool tool;
        ScanDataItem* document = tool.open(QStringLiteral("gel"), 40, 30, noisy);
        ASSERT_NE(tool.openTool(), nullptr);
        // Empties the record after opening, so that the message count below covers apply() alone.
        tool.dialogs.clear();
        tool.apply(c.kind, c.k, QString::fromLatin1(c.argument));
        const QString where = QStringLiteral("kind %1 k %2 n '%3'").arg(c.kind).arg(c.k).arg(c.argument);
        EXPECT_EQ(document->undoStack()->count(), c.applied ? 1 : 0) << where.toStdString();
        if (c.applied) {
            EXPECT_TRUE(tool.dialogs.messages().isEmpty()) << where.toStdString();
        } else {
            // Has to be an ASSERT, since first() on an empty list is undefined.
            ASSERT_EQ(tool.dialogs.messages().size(), 1) << where.toStdString();
            EXPECT_EQ(tool.dialogs.messages().first().title, QStringLiteral("Error"));
            EXPECT_EQ(tool.dialogs.lastText(), QStringLiteral("Invalid Filter Size"));
        }
    }
}

TEST(ImageFilters, EachFilterIsOneUndoStepThatRestoresThePixelsExactly)
{
    FiltersTool tool;
    ScanDataItem* document = tool.open(QStringLiteral("gel"), 40, 30, noisy);
    ASSERT_NE(tool.openTool(), nullptr);
    const std::vector<uint16_t> before = pixelsOf(document);
    tool.apply(4, 5, QString()); // Gaussian blur
    tool.apply(9, 3, QString()); // minimum
    ASSERT_EQ(document->undoStack()->count(), 2);
    EXPECT_EQ(document->undoStack()->text(0), QStringLiteral("Gaussian Blur 5x5"));
    EXPECT_EQ(document->undoStack()->text(1), QStringLiteral("Minimum Filter 3x3"));
    // Without this check the comparison after undoing would also pass for filters that did
    // nothing.
    EXPECT_NE(pixelsOf(document), before);
    // Undo runs backwards: the minimum goes first, then the blur beneath it.
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_EQ(pixelsOf(document), before);
}

TEST(ImageFilters, FftBandPassTakesTwoRadiiAndOpensANewDocumentOfAnySize)
{
    // Accepted text is two numbers parted by a single space, the smaller first. The others break
    // this by order, a doubled space, a sign, a missing number or letters, and by an outer radius
    // of 300 on a 300 x 200 image.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"5 40", true}, {"40 5", false}, {"5  40", false}, {"-1 5", false},
                 {"10 300", false}, {"40", false}, {"a b", false}};
    for (const auto& c : cases) {
        FiltersTool tool;
        ScanDataItem* source = tool.open(QStringLiteral("gel"), 300, 200, noisy);
        ASSERT_NE(tool.openTool(), nullptr);
        const std::vector<uint16_t> before = pixelsOf(source);
        tool.apply(ImageFiltersDialog::kFftTest, 3, QString::fromLatin1(c.text));
        EXPECT_EQ(tool.documentCount(), c.accepted ? 2 : 1) << c.text;
        // The result goes to a document of its own, so the source gets no undo step and keeps its
        // pixels.
        EXPECT_EQ(source->undoStack()->count(), 0);
        EXPECT_EQ(pixelsOf(source), before);
        if (!c.accepted) {
            EXPECT_EQ(tool.dialogs.messages().size(), 1) << c.text;
            EXPECT_TRUE(tool.dialogs.lastText().startsWith(QStringLiteral("Invalid 'Arg Size'"))) << c.text;
            // A refused case has no result; the newest document would still be the source.
            continue;
        }
        ScanDataItem* result = tool.newestDocument();
        EXPECT_EQ(result->name(), QStringLiteral("New Image"));
        EXPECT_EQ(result->channelImage(0)->width(), 300);
        EXPECT_EQ(result->channelImage(0)->height(), 200);
        EXPECT_TRUE(result->isNew());
    }
}

TEST(ImageFilters, FftBandPassKeepsAStripePatternStretchedToTheFullRange)
{
    // Vertical stripes of period 10 on a 60 x 50 image lie at frequency
    // distance 6 from zero, inside the pass band; the width is no power of two.
    const int width = 60;
    const int height = 50;
    std::vector<uint16_t> stripes(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            stripes[static_cast<size_t>(y * width + x)] = (x % 10) < 5 ? 3000 : 1000;
    // The band runs from 0 to 8 and 60 / 10 = 6 falls within it. Columns 2 and 7, compared below,
    // are the middles of a bright and a dark stripe, half a period apart, where the kept wave
    // differs most.
    const std::vector<uint16_t> kept = ImageFiltersDialog::fftBandPass(stripes.data(), width, height, 4095, 0, 8);
    EXPECT_EQ(*std::max_element(kept.begin(), kept.end()), 4095);
    EXPECT_EQ(*std::min_element(kept.begin(), kept.end()), 0);
    // Bright stripes stay bright, in every row.
    for (int y = 0; y < height; y += 7)
        EXPECT_GT(kept[static_cast<size_t>(y * width + 2)], kept[static_cast<size_t>(y * width + 7)] + 1000) << y;
}
