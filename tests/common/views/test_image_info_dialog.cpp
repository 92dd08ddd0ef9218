/*
 * Exercises the image information dialog on a synthetic gel document, from the fields it fills in
 * to the edits it writes back. A test prepares the document first and then builds the dialog from
 * it, because the fields are already filled when the constructor returns. Widgets are reached by
 * object name through child(), or through the dialog's own accessors for the lane table and the
 * acquisition grid. Clicking okButton carries edits to the document as steps on its undo stack,
 * where the tests count, undo and redo them.
 */
#include "views/ImageInfoDialog.h"
#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"

#include "../document/DocumentFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QGridLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>

namespace {

// Builds the gel the tests start from. Its pixels are square to one decimal: 100.0 mm / 1360 =
// 0.07353 mm and 75.3 mm / 1024 = 0.07354 mm, which gives the 73.5 expected twice in
// pixSizeLineEdit. A changed size here also changes those expected strings.
std::unique_ptr<ScanDataItem> cameraDocument()
{
    LumistoTest::SyntheticGelOptions options;
    options.width = 1360;
    options.height = 1024;
    options.laneCount = 4;
    auto document = LumistoTest::documentOnGel(options, 100.0f, 75.3f);
    document->channelImage(0)->setUnits("INT");
    return document;
}

// The lookup goes through all levels below the dialog and needs both the object name and the type
// to match. EXPECT_NE records a miss with the name but does not end the test, so the null pointer
// still goes back to the caller.
template <typename T>
T* child(const QDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

QString lineText(const QDialog& dialog, const char* name)
{
    return child<QLineEdit>(dialog, name)->text();
}

// findChildren() descends into nested widgets, so a label is found at whatever depth the layout
// puts it. Callers only ask whether a text is contained, not where.
QStringList labelTexts(const QWidget* parent)
{
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(ImageInfoDialog, ShowsTheImageAndNoLanes)
{
    auto document = cameraDocument();
    ScanAttribute date{scanAttributeInfo(AttributeImageDate).displayName, scanAttributeInfo(AttributeImageDate).key,
                       ScanAttribute::Text, QVariant("2026-01-02")};
    document->channelImage(0)->setAttribute(date);
    ImageInfoDialog dialog(document.get());
    dialog.show();
    QApplication::processEvents();
    const QPixmap shot = dialog.grab();
    EXPECT_FALSE(shot.isNull());
    // The result of saving is not checked, so a temp directory that cannot be written does not
    // fail the test.
    shot.save(QDir::temp().filePath("lumisto_image_info.png"));

    EXPECT_EQ(dialog.windowTitle(), "Image Info - gel");
    EXPECT_EQ(child<QTabWidget>(dialog, "tabWidget")->currentIndex(), 0);
    // Only the date: no acquisition rows.
    EXPECT_TRUE(child<QGroupBox>(dialog, "acqGroupBox")->isHidden());
    EXPECT_EQ(child<QLabel>(dialog, "rangeLabel")->text(), "Data Range (INT)");
    EXPECT_EQ(lineText(dialog, "areaLineEdit"), "X:    100.0  Y:     75.3");
    EXPECT_EQ(lineText(dialog, "pixelLineEdit"), "X:     1360  Y:     1024");
    EXPECT_EQ(lineText(dialog, "pixSizeLineEdit"), "X:     73.5  Y:     73.5");
    uint16_t smallest = 0, largest = 0;
    // The gel's extremes are not fixed numbers in this test, so the expected text is built from
    // the image's own minimum and maximum.
    document->channelImage(0)->rawImage()->minMax(smallest, largest);
    EXPECT_EQ(lineText(dialog, "rangeLineEdit"), QString("%1 - %2").arg(smallest).arg(largest));
    EXPECT_EQ(dialog.laneTable(), nullptr);
    EXPECT_TRUE(labelTexts(child<QGroupBox>(dialog, "lanesGroupBox")).contains("No lanes detected"));
    EXPECT_TRUE(labelTexts(child<QWidget>(dialog, "analysisWidget")).contains("No analysis performed"));

    // OK without edits records nothing.
    child<QPushButton>(dialog, "okButton")->click();
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ImageInfoDialog, AcquisitionRowsShowTheExposureWithItsMode)
{
    auto document = cameraDocument();
    // Mode 1 becomes the "(Manual)" suffix behind the exposure time.
    document->protocolSettings()->setExposureMode(1);
    const ScanAttributeInfo exposure = scanAttributeInfo(AttributeExposureTime);
    document->channelImage(0)->setAttribute({exposure.displayName, exposure.key, ScanAttribute::Number, QVariant(5.0)});
    const ScanAttributeInfo imager = scanAttributeInfo(AttributeImager);
    document->channelImage(0)->setAttribute({imager.displayName, imager.key, ScanAttribute::Text, QVariant("Tolvar")});
    ImageInfoDialog dialog(document.get());
    EXPECT_FALSE(child<QGroupBox>(dialog, "acqGroupBox")->isHidden());
    QGridLayout* rows = dialog.acquisitionLayout();
    // A mismatch must end the test here, because itemAtPosition() returns null for an empty cell
    // and text() below dereferences what it gets.
    ASSERT_EQ(rows->rowCount(), 2);
    auto text = [rows](int row, int column) {
        QWidget* widget = rows->itemAtPosition(row, column)->widget();
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return edit->text();
        return qobject_cast<QLabel*>(widget)->text();
    };
    EXPECT_EQ(text(0, 0), exposure.displayName);
    EXPECT_EQ(text(0, 1), "5.000 (Manual)");
    EXPECT_EQ(text(1, 0), imager.displayName);
    EXPECT_EQ(text(1, 1), "Tolvar");
}

TEST(ImageInfoDialog, DescriptionAndLaneLabelsAreTwoUndoSteps)
{
    auto document = cameraDocument();
    document->setDescription("old");
    const int32_t id = document->laneAndBandController()->createLanesManually(4, 0.1f);
    // Creating the lanes may itself leave undo steps, so the count is taken after it and checked
    // relative to it below.
    const int before = document->undoStack()->count();
    ImageInfoDialog dialog(document.get());
    QTableWidget* table = dialog.laneTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(2, 0)->text(), "3");
    EXPECT_FALSE(table->item(2, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(table->item(2, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(labelTexts(child<QWidget>(dialog, "analysisWidget")).contains("Detection"));

    child<QTextEdit>(dialog, "descTextEdit")->setPlainText("new");
    table->item(0, 1)->setText("marker");
    table->item(3, 1)->setText("sample");
    child<QPushButton>(dialog, "okButton")->click();

    // Three edits make two steps: both lane labels share one, and the description has its own
    // below it on the stack.
    ASSERT_EQ(document->undoStack()->count(), before + 2);
    EXPECT_EQ(document->undoStack()->undoText(), "Set/Modified Lane Label");
    const OstrelNative::LaneFrame* frame = document->laneAndBandManager()->findLaneFrame(id);
    EXPECT_EQ(frame->lanes()[0]->label(), L"marker");
    EXPECT_EQ(frame->lanes()[3]->label(), L"sample");
    EXPECT_EQ(document->description(), "new");

    document->undoStack()->undo();
    // The frame is looked up again by its id, so the check does not depend on the old pointer
    // surviving the undo.
    frame = document->laneAndBandManager()->findLaneFrame(id);
    EXPECT_TRUE(frame->lanes()[0]->label().empty());
    EXPECT_TRUE(frame->lanes()[3]->label().empty());
    EXPECT_EQ(document->undoStack()->undoText(), "Modified Description");
    document->undoStack()->undo();
    EXPECT_EQ(document->description(), "old");
    document->undoStack()->redo();
    EXPECT_EQ(document->description(), "new");
}

// Resizing never makes the dialog grow: shown, then resized ten times, it
// keeps the width it opened at, no wider than it needs, and the name columns
// of its two grids still line up.
TEST(ImageInfoDialog, KeepsItsWidthThroughResizes)
{
    auto document = cameraDocument();
    const ScanAttributeInfo imager = scanAttributeInfo(AttributeImager);
    document->channelImage(0)->setAttribute({imager.displayName, imager.key, ScanAttribute::Text, QVariant("Tolvar")});
    ImageInfoDialog dialog(document.get());
    dialog.show();
    QApplication::processEvents();
    const int width = dialog.width();
    // 450 is the least width to open at; a larger minimum size hint takes over, so a hint of 480
    // would open the dialog at 480.
    EXPECT_EQ(width, std::max(450, dialog.minimumSizeHint().width()));
    for (int i = 0; i < 10; ++i) {
        // The height goes 7 up, then 7 down, while the requested width stays the same, so any
        // growth comes from the dialog's own layout.
        dialog.resize(width, dialog.height() + (i % 2 ? -7 : 7));
        QApplication::processEvents();
        EXPECT_EQ(dialog.width(), width) << i;
    }
    QWidget* acquisitionName = dialog.acquisitionLayout()->itemAtPosition(0, 0)->widget();
    QWidget* imageName = child<QLabel>(dialog, "dateLabel");
    EXPECT_EQ(acquisitionName->width(), imageName->width());
    // Positions of the two labels are relative to their own parents, so both are mapped to dialog
    // coordinates before they are compared.
    EXPECT_EQ(acquisitionName->mapTo(&dialog, QPoint()).x(), imageName->mapTo(&dialog, QPoint()).x());
}

} // namespace
