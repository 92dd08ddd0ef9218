// The "Image Tools" page on the main window: each edit is one undo step whose
// undo and redo give back the pixels exactly; the analysis on the image goes
// only with the user's consent and as a step of its own; the crop and free
// rotation tools end however the user leaves them.
#include "ToolBoxFixture.h"

#include "detection/GelAreaFinder.h"
#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "image/RawImage.h"
#include "toolboxes/FaderWidget.h"
#include "toolboxes/ImageToolBoxWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"
#include "views/CropImageHandler.h"
#include "views/RotateImageHandler.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

using namespace ToolBoxTest;

namespace {

// Looks through all descendants for the object name. ASSERT_NE cannot be used in a function that
// returns a value, so a missing control is reported here and null still goes back to the caller.
template <class T = QPushButton>
T* control(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Opens the page by a real click on the first selector button and returns the tool box at the same
// index. The cast is unchecked, so index 0 has to stay the image tools.
ImageToolBoxWidget* chooseImageTools(Fixture& f)
{
    QTest::mouseClick(f.dock()->selector()->toolButton(0), Qt::LeftButton);
    // The fade is cut short so pictures show the page itself.
    if (FaderWidget* fader = f.dock()->fader())
        fader->close();
    QApplication::processEvents();
    return static_cast<ImageToolBoxWidget*>(f.dock()->toolBox(0));
}

// A copy of the pixels, independent of the document, so that a state taken before an edit can be
// compared after the edit, its undo and its redo.
struct Picture
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> values;
    // The sizes count as well as the values: a 2 x 3 and a 3 x 2 image of one grey have equal
    // value lists, yet a quarter turn between them is a change.
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && values == o.values; }
    bool operator!=(const Picture& o) const { return !(*this == o); }
};

// Reads the first channel row by row. The claim on the raw image is a local, so it ends with the
// function and is not held while the next edit runs.
Picture pictureOf(DocumentWindow* window)
{
    const ScanImage* image = window->document()->channelImage(0);
    Picture picture{image->width(), image->height(), {}};
    OstrelNative::RawImageConstClaim claim(*image->rawImage());
    // The cast comes before the multiplication, so the product is worked out in std::size_t and
    // not in 32 bits.
    picture.values.reserve(static_cast<std::size_t>(picture.width) * picture.height);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            picture.values.push_back(claim.pixel(x, y));
    return picture;
}

// Every button but the given one is disabled (none given: all enabled).
void expectOnlyEnabled(ImageToolBoxWidget* box, QAbstractButton* only)
{
    // Checks both directions at once: the given button must be enabled and the others disabled, or
    // all enabled for null. The object name in the message tells which one failed.
    for (QAbstractButton* button : box->toolButtons())
        EXPECT_EQ(button->isEnabled(), only == nullptr || button == only) << button->objectName().toStdString();
}

// Clicks the "Continue" button of the deletion question.
int clickContinue(QDialog& box)
{
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
        if (button->text() == "Continue")
            button->click();
    }
    // The click ends the dialog and sets its result, which goes back to the scripted dialogs as
    // the outcome. Without a button of that text nothing is clicked and the result stays as it
    // was.
    return box.result();
}

} // namespace

// The edits build on each other: each one is left redone, so the next starts from the picture the
// last one made. Crop and free rotation go through the same check as the plain buttons, with the
// whole use of the tool as their edit.
TEST(ImageTools, EachEditIsOneStepWhoseUndoAndRedoGiveThePixelsBack)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    UndoStack* stack = gel->document()->undoStack();
    ImageToolBoxWidget* box = chooseImageTools(f);
    EXPECT_EQ(f.dock()->titleBar()->title(), "Image Tools");
    expectOnlyEnabled(box, nullptr);
    // The degree sign is put in by its code, so the button reads 90° Left, while the undo text of
    // the same command has no sign.
    EXPECT_EQ(control(box, "leftRotButton")->text(), QString("90%1 Left").arg(QChar(0x00B0)));
    const QImage shot = f.dock()->grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("image-tools.png")));

    // Runs one edit and checks the whole round trip. The assertion on the index leaves just this
    // lambda when it fails, so the later edits are still tried; the trace names the edit at fault.
    auto expectOneStep = [&](const std::function<void()>& edit, const char* text) {
        SCOPED_TRACE(text);
        const Picture before = pictureOf(gel);
        const int index = stack->index();
        edit();
        ASSERT_EQ(stack->index(), index + 1);
        EXPECT_EQ(stack->undoText(), text);
        const Picture after = pictureOf(gel);
        // Without this an edit that did nothing would pass, since undo and redo would trivially
        // give back the same pixels.
        EXPECT_NE(after, before);
        stack->undo();
        EXPECT_TRUE(pictureOf(gel) == before);
        stack->redo();
        EXPECT_TRUE(pictureOf(gel) == after);
        // No question for a document without analysis (the inversion asks its own).
        expectOnlyEnabled(box, nullptr);
    };

    const struct
    {
        const char* button;
        const char* text;
    } buttons[] = {{"horizontalFlipButton", "Horizontal Flip"},
                   {"verticalFlipButton", "Vertical Flip"},
                   {"leftRotButton", "Rotate 90 Left"},
                   {"rightRotButton", "Rotate 90 Right"},
                   {"invertButton", "Invert Data"}};
    for (const auto& b : buttons) {
        // Clearing first makes the message count below belong to this button alone. The Yes is
        // needed by the inversion; the flips and turns ask nothing and leave it unused.
        f.dialogs.clear();
        f.dialogs.answer(QMessageBox::Yes);
        expectOneStep([&] { QTest::mouseClick(control(box, b.button), Qt::LeftButton); }, b.text);
        // The QString makes this a comparison of the characters; two plain literals would be
        // compared by address. One message is expected for the inversion and none for the others.
        EXPECT_EQ(f.dialogs.messages().size(), b.text == QString("Invert Data") ? 1 : 0);
        EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    }

    // Crop: only its own button while it runs; finishing pushes the command.
    QPushButton* crop = control(box, "cropButton");
    expectOneStep(
        [&] {
            QTest::mouseClick(crop, Qt::LeftButton);
            auto* handler = static_cast<CropImageHandler*>(gel->zoomView()->handler(CropImageHandler::kId));
            ASSERT_NE(handler, nullptr);
            expectOnlyEnabled(box, crop);
            EXPECT_EQ(box->hintText(), "Finish crop by right click on image");
            // The edges belong to the rectangle, so the width is right - left + 1: 500 - 40 + 1 =
            // 461, the value checked after the crop.
            OstrelNative::PixelRect rect;
            rect.left = 40;
            rect.top = 30;
            rect.right = 500;
            rect.bottom = 400;
            handler->setCropRect(rect);
            // Emitted by the test in place of the right click that finishes the crop. The events
            // are then processed before the checks, so that work put off to the event loop is done
            // as well.
            emit handler->cropImage(handler);
            QApplication::processEvents();
            EXPECT_EQ(gel->zoomView()->handler(CropImageHandler::kId), nullptr);
            EXPECT_FALSE(crop->isChecked());
            EXPECT_TRUE(box->hintText().isEmpty());
            EXPECT_EQ(gel->document()->channelImage(0)->width(), 461);
        },
        "Crop Image");

    // Free rotation, turned with the mouse.
    QPushButton* rotate = control(box, "customRotButton");
    expectOneStep(
        [&] {
            QTest::mouseClick(rotate, Qt::LeftButton);
            auto* handler = static_cast<RotateImageHandler*>(gel->zoomView()->handler(RotateImageHandler::kId));
            ASSERT_NE(handler, nullptr);
            expectOnlyEnabled(box, rotate);
            EXPECT_EQ(box->hintText(), "Finish rotate by right click on image");
            // Grabbing makes the viewport paint at once, so the centre is read from a tool whose
            // view has already been drawn.
            gel->zoomView()->viewport()->grab();
            const QPoint centre(handler->centerX(), handler->centerY());
            // The press lies 120 pixels to the right of the centre and the move ends 50 pixels
            // lower, a turn of about 22.6 degrees (the arc tangent of 50 / 120). The check asks
            // just for an angle other than zero, so it does not depend on sign or unit.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(centre + QPoint(120, 0)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            handler->mousePressEvent(&press);
            // A move has no button that caused it, hence NoButton; the button still held down is
            // given in the second argument.
            QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(120, 50)), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            handler->mouseMoveEvent(&move);
            EXPECT_NE(handler->angle(), 0.0);
            emit handler->rotateImage(handler);
            QApplication::processEvents();
            EXPECT_EQ(gel->zoomView()->handler(RotateImageHandler::kId), nullptr);
        },
        "Rotate Image");
}

// Three ways through the same question are tried on one document: cancel, a declined inversion,
// and consent. Later counts build on earlier ones, so the order of the blocks matters.
TEST(ImageTools, AnalysisGoesOnlyWithConsentAndAsAStepOfItsOwn)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    ScanDataItem* document = gel->document();
    QString error;
    // The lanes are what brings up the deletion question, so the test cannot go on if their
    // detection fails.
    ASSERT_GE(document->laneAndBandController()->detectLanes(error, nullptr), 0);
    // The lanes are hidden beforehand so that the cancelled flip can be seen to show them again:
    // showLanes goes from false to true although nothing is deleted.
    DisplaySettings hidden = document->displaySettings();
    hidden.showLanes = false;
    document->setDisplaySettings(hidden);
    UndoStack* stack = document->undoStack();
    ImageToolBoxWidget* box = chooseImageTools(f);
    const Picture original = pictureOf(gel);
    const int index = stack->index();

    // Cancel: nothing changes but what is shown.
    QTest::mouseClick(control(box, "horizontalFlipButton"), Qt::LeftButton);
    // No answer was scripted for this dialog, and that counts as a cancel: it ran once, and
    // neither the stack nor the pixels moved.
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    EXPECT_EQ(stack->index(), index);
    EXPECT_TRUE(document->hasLaneFrames());
    EXPECT_TRUE(document->displaySettings().showLanes);
    EXPECT_TRUE(pictureOf(gel) == original);

    // Declining the inversion keeps the analysis too: it is asked before the deletion.
    f.dialogs.answer(QMessageBox::No);
    QTest::mouseClick(control(box, "invertButton"), Qt::LeftButton);
    EXPECT_EQ(f.dialogs.lastText().left(11), "Invert Data");
    // Still one, from the cancelled flip. After the No the deletion question was not reached.
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    EXPECT_EQ(stack->index(), index);
    EXPECT_TRUE(document->hasLaneFrames());

    // Continue: the deletion, then the flip; each undoes on its own.
    f.dialogs.work([](QDialog& shown) {
        auto& question = static_cast<QMessageBox&>(shown);
        EXPECT_EQ(question.windowTitle(), "Lumisto");
        EXPECT_EQ(question.text(),
                  "All existing annotations, volumes and lanes/bands will be deleted.\n\nDo you want to continue?");
        return clickContinue(shown);
    });
    QTest::mouseClick(control(box, "horizontalFlipButton"), Qt::LeftButton);
    // Consent pushes two commands, so with a starting index of n the deletion is command n, the
    // flip is n + 1 and the index ends at n + 2.
    ASSERT_EQ(stack->index(), index + 2);
    EXPECT_EQ(stack->text(index), "Delete all Annotations, Volumes and Lanes/Bands");
    EXPECT_EQ(stack->text(index + 1), "Horizontal Flip");
    EXPECT_FALSE(document->hasLaneFrames());
    // The first undo takes back the flip alone: the pixels are the original ones while the lanes
    // stay deleted. The second undo brings the lanes back.
    stack->undo();
    EXPECT_TRUE(pictureOf(gel) == original);
    EXPECT_FALSE(document->hasLaneFrames());
    stack->undo();
    EXPECT_TRUE(document->hasLaneFrames());

    // The merge never offers to delete anything.
    f.dialogs.clear();
    QTest::mouseClick(control(box, "mergeButton"), Qt::LeftButton);
    // Two is the total since the start, one for the cancelled flip and one for the continued one;
    // clear() does not reset it. The merge adds a message but no dialog run.
    EXPECT_EQ(f.dialogs.dialogRunCount(), 2);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages()[0].title, "Merge Image");
    EXPECT_EQ(f.dialogs.messages()[0].text,
              "You need to have another image of the same size open before you can merge this image");
    EXPECT_EQ(stack->index(), index);
    expectOnlyEnabled(box, nullptr);
}

// The tool is looked up again through its id each time, because it is removed and made anew
// between the blocks; a null result means that no crop is running.
TEST(ImageTools, CropStartsOnTheGelThenInsetAndEndsWithUndoCancelOrAnotherDocument)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    UndoStack* stack = gel->document()->undoStack();
    ImageToolBoxWidget* box = chooseImageTools(f);
    QPushButton* crop = control(box, "cropButton");
    auto cropTool = [&](DocumentWindow* window) {
        return static_cast<CropImageHandler*>(window->zoomView()->handler(CropImageHandler::kId));
    };

    // A fresh image: the gel area.
    QTest::mouseClick(control(box, "verticalFlipButton"), Qt::LeftButton);
    // The flip just before keeps the image size, so the tool still starts on the gel area, and it
    // gives the undo further down a command to take back.
    QTest::mouseClick(crop, Qt::LeftButton);
    ASSERT_NE(cropTool(gel), nullptr);
    // The expected area is worked out on the flipped image with the same finder, so the check
    // follows the picture and needs no fixed numbers.
    const OstrelNative::PixelRect gelArea =
        OstrelNative::GelAreaFinder(*gel->document()->channelImage(0)->rawImage()).findGelArea(0);
    EXPECT_EQ(cropTool(gel)->cropRect().left, gelArea.left);
    EXPECT_EQ(cropTool(gel)->cropRect().bottom, gelArea.bottom);

    // An undo ends the tool.
    stack->undo();
    QApplication::processEvents();
    EXPECT_EQ(cropTool(gel), nullptr);
    EXPECT_FALSE(crop->isChecked());
    expectOnlyEnabled(box, nullptr);

    // After a crop the image is no longer its acquired size: a tenth in on each side.
    QTest::mouseClick(crop, Qt::LeftButton);
    // Finishes with the rectangle the tool proposed. The size is read only after the events are
    // processed, since the inset below is a tenth of the cropped image.
    emit cropTool(gel)->cropImage(cropTool(gel));
    QApplication::processEvents();
    const int32_t width = gel->document()->channelImage(0)->width();
    const int32_t height = gel->document()->channelImage(0)->height();
    QTest::mouseClick(crop, Qt::LeftButton);
    ASSERT_NE(cropTool(gel), nullptr);
    const OstrelNative::PixelRect inset = cropTool(gel)->cropRect();
    // The tenth is cut to whole pixels: a width of 461 gives 46 on the left, and on the right 461
    // - 1 - 46 = 414, the last column being width - 1.
    EXPECT_EQ(inset.left, static_cast<int32_t>(width * 0.1));
    EXPECT_EQ(inset.top, static_cast<int32_t>(height * 0.1));
    EXPECT_EQ(inset.right, width - 1 - static_cast<int32_t>(width * 0.1));

    // Cancel: nothing pushed; a cancel that arrives after the tool is gone is ignored.
    const int index = stack->index();
    // The pointer is kept because both signals are sent before any events are processed. The
    // handler must therefore outlive the first signal, and the late cropImage must not push a
    // command.
    CropImageHandler* cancelled = cropTool(gel);
    emit cancelled->cropCanceled(cancelled);
    emit cancelled->cropImage(cancelled);
    QApplication::processEvents();
    EXPECT_EQ(cropTool(gel), nullptr);
    EXPECT_EQ(stack->index(), index);
    expectOnlyEnabled(box, nullptr);

    // Another document: the tool stays behind with nobody.
    QTest::mouseClick(control(box, "customRotButton"), Qt::LeftButton);
    // Confirms that the rotation tool was really running; otherwise its absence after the second
    // document opens would prove nothing.
    ASSERT_NE(gel->zoomView()->handler(RotateImageHandler::kId), nullptr);
    DocumentWindow* other = f.open("Gel B", 5);
    ASSERT_NE(other, gel);
    EXPECT_EQ(gel->zoomView()->handler(RotateImageHandler::kId), nullptr);
    EXPECT_EQ(other->zoomView()->handler(RotateImageHandler::kId), nullptr);
    EXPECT_FALSE(control(box, "customRotButton")->isChecked());
    expectOnlyEnabled(box, nullptr);
    // The tool box must also forget the handler it had installed, or it would go on holding the id
    // of a tool that no view has.
    EXPECT_EQ(box->installedHandlerId(), ImageToolBoxWidget::kNoHandler);
}
