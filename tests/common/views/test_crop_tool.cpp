// The crop tool: its rectangle and label, its menu, and the named crop
// settings it saves, lists, loads and deletes in the data root.
#include "views/CropGraphicsRectItem.h"
#include "views/CropImageHandler.h"
#include "views/CropSettings.h"
#include "views/ImageZoomViewWidget.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"

#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "ViewTestTools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QQueue>
#include <QSignalSpy>

#include <memory>

namespace {

using OstrelNative::PixelRect;

// Answers the two input dialogs from a script and records what they offered.
class ScriptedPrompter : public CropSettingsPrompter
{
public:
    // Keeps the prompter it displaces so that the destructor can put it back. Nested prompters
    // must therefore end in reverse order of creation, as locals do.
    ScriptedPrompter() { mPrevious = setCropSettingsPrompter(this); }
    ~ScriptedPrompter() override { setCropSettingsPrompter(mPrevious); }

    // Names typed in turn; a null string cancels.
    QQueue<QString> names;
    // Null means cancelled. Unlike the names it is not used up, so one choice answers several
    // dialogs in a row.
    QString choice;
    // Overwritten by each choice dialog, cancelled or not, so it describes the last one only.
    QStringList offered;
    QString okText;
    int asked = 0;

    bool askName(QWidget*, QString& name) override
    {
        ++asked;
        // A script that has run out cancels just like a null entry, which ends a caller that keeps
        // asking until it gets a usable name. A null entry is taken off the queue, so the names
        // after it serve the next call. An empty but non-null string does not cancel: it is handed
        // over as typed text.
        if (names.isEmpty() || names.head().isNull()) {
            if (!names.isEmpty())
                names.dequeue();
            return false;
        }
        name = names.dequeue();
        return true;
    }
    bool chooseName(QWidget*, const QStringList& list, const QString& ok, QString& name) override
    {
        // Recorded before the cancel check, so a test can see what was offered even when nothing
        // is chosen.
        offered = list;
        okText = ok;
        if (choice.isNull())
            return false;
        name = choice;
        return true;
    }

private:
    CropSettingsPrompter* mPrevious = nullptr;
};

// Gives a plain bool, so a failed check says that the rectangles differ but does not print their
// values.
bool sameRect(const PixelRect& a, const PixelRect& b)
{
    return a == b;
}

TEST(CropSettings, SavedListedReadBackAndRemoved)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(cropSettingsNames().isEmpty());
    EXPECT_FALSE(hasCropSettings());

    // A rectangle is written as first column, last row, last column, first row, both ends
    // included: here columns 10 to 300 and rows 20 to 200.
    ASSERT_TRUE(saveCropSettings("gel a", PixelRect{10, 200, 300, 20}));
    ASSERT_TRUE(saveCropSettings("blot", PixelRect{0, 5, 7, 1}));
    // "gel a" was saved first but is listed second: the list follows the names, not the order of
    // saving.
    EXPECT_EQ(cropSettingsNames(), QStringList({"blot", "gel a"}));
    EXPECT_TRUE(cropSettingsExist("gel a"));
    const QString file = home.path("data/CropSettings/gel a.xml");
    ASSERT_TRUE(QFileInfo(file).isFile());
    // Shared by the users of the machine, but writable by none of the others.
    const QFile::Permissions permissions = QFileInfo(file).permissions();
    // Fails if even one bit of the mask is set. Writing by the group is not in the mask, so the
    // test accepts it either way.
    EXPECT_FALSE(permissions & (QFile::WriteOther | QFile::ExeOther | QFile::ExeUser | QFile::ExeGroup));
    EXPECT_FALSE(QFileInfo(home.path("data/CropSettings")).permissions() & QFile::WriteOther);

    QFile xml(file);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    // Parsed here without loadCropSettings, so a change of format made in both the writer and the
    // reader still shows.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&xml));
    EXPECT_EQ(doc.doctype().name(), "XML");
    EXPECT_EQ(doc.documentElement().tagName(), "crop_settings");
    EXPECT_FALSE(doc.documentElement().firstChildElement("crop_rect").isNull());

    PixelRect loaded;
    ASSERT_TRUE(loadCropSettings("gel a", loaded));
    EXPECT_TRUE(sameRect(loaded, PixelRect{10, 200, 300, 20}));

    // Saving again replaces the file whole.
    ASSERT_TRUE(saveCropSettings("gel a", PixelRect{1, 2, 3, 0}));
    ASSERT_TRUE(loadCropSettings("gel a", loaded));
    EXPECT_TRUE(sameRect(loaded, PixelRect{1, 2, 3, 0}));

    EXPECT_TRUE(removeCropSettings("blot"));
    // Removing a name that is no longer there returns false but shows no message, as the empty
    // message list at the end confirms.
    EXPECT_FALSE(removeCropSettings("blot"));
    EXPECT_EQ(cropSettingsNames(), QStringList({"gel a"}));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST(CropSettings, NamesThatCannotBeFileNamesAreRefused)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    for (const QString& name : {QString(""), QString(" gel"), QString("gel "), QString("a/b"), QString(".."),
                                QString("../CropSettings/x"), QString("a\\b"), QString("a:b")}) {
        SCOPED_TRACE(name.toStdString());
        // An empty path is how a refused name is reported to callers that need the file's place.
        EXPECT_TRUE(cropSettingsFilePath(name).isEmpty());
        EXPECT_FALSE(saveCropSettings(name, PixelRect{0, 1, 1, 0}));
        EXPECT_FALSE(cropSettingsExist(name));
        EXPECT_FALSE(removeCropSettings(name));
    }
    // Eight names give eight messages although four functions are called for each: the refusal is
    // reported when saving, while the other calls just return their result.
    EXPECT_EQ(dialogs.messages().size(), 8);
    EXPECT_EQ(dialogs.messages()[0].title, "Error");
    EXPECT_TRUE(dialogs.lastText().startsWith("Unable to create crop settings file.\n"));
    // Nothing was written anywhere in the data root.
    EXPECT_TRUE(QDir(home.path("data/CropSettings")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo(home.path("data/x.xml")).exists());
}

TEST(CropSettings, DamagedOrForeignFilesAreReportedOrReadInOrder)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const QString folder = cropSettingsDirectory();
    TemporaryHome::writeFile(folder + "/broken.xml", "<crop_settings><crop_rect left=");
    TemporaryHome::writeFile(folder + "/empty.xml", "<?xml version='1.0'?><crop_settings/>");
    // Written with the first row in "top": the rows come back in order.
    TemporaryHome::writeFile(folder + "/rows.xml",
                             "<crop_settings><crop_rect left='900' top='700' right='1200' bottom='900'/>"
                             "</crop_settings>");
    // Starts with known values, because a failed load must leave the caller's rectangle alone; it
    // is compared with them after three failures.
    PixelRect rect{1, 2, 3, 0};
    EXPECT_FALSE(loadCropSettings("broken", rect));
    EXPECT_TRUE(dialogs.lastText().startsWith("Unable to read crop settings file.\nbroken\n"));
    EXPECT_TRUE(dialogs.lastText().contains("line: "));
    // Well-formed XML is not enough: without a crop_rect element the load fails.
    EXPECT_FALSE(loadCropSettings("empty", rect));
    EXPECT_FALSE(loadCropSettings("missing", rect));
    EXPECT_EQ(dialogs.lastText(), "Unable to open crop settings file file.\nmissing");
    EXPECT_TRUE(sameRect(rect, PixelRect{1, 2, 3, 0}));
    ASSERT_TRUE(loadCropSettings("rows", rect));
    // The file has 700 in "top" and 900 in "bottom"; the larger row still comes second and the
    // smaller last.
    EXPECT_TRUE(sameRect(rect, PixelRect{900, 900, 1200, 700}));
}

TEST(CropSettings, NamingDialogRefusesBadNamesAndAsksBeforeReplacing)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    ScriptedPrompter prompter;
    // Empty, leading blank and slash are refused; "gel a" is saved.
    prompter.names << "" << " gel" << "a/b" << "gel a";
    // One call uses up all four names: after each refusal the dialog asks again, until a name is
    // accepted or the user cancels.
    EXPECT_TRUE(saveCropSettingsAs(PixelRect{1, 2, 3, 0}, nullptr));
    EXPECT_EQ(prompter.asked, 4);
    ASSERT_EQ(dialogs.messages().size(), 3);
    for (const auto& message : dialogs.messages()) {
        EXPECT_EQ(message.title, "Lumisto");
        EXPECT_EQ(message.text, "Invalid Input");
    }
    EXPECT_TRUE(QFileInfo(home.path("data/CropSettings/gel a.xml")).isFile());

    // An existing name: No asks again, Yes replaces.
    dialogs.clear();
    // The name is needed twice, because No leads back to the name dialog, where it is typed again
    // and then confirmed with Yes.
    prompter.names << "gel a" << "gel a";
    dialogs.answer(QMessageBox::No);
    dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(saveCropSettingsAs(PixelRect{5, 6, 7, 4}, nullptr));
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[0].title, "Replace Settings");
    EXPECT_EQ(dialogs.messages()[0].text,
              "The crop settings 'gel a' already exist.\n\nDo you want to replace them?");
    PixelRect rect;
    ASSERT_TRUE(loadCropSettings("gel a", rect));
    EXPECT_TRUE(sameRect(rect, PixelRect{5, 6, 7, 4}));

    // Cancel saves nothing.
    prompter.names << QString();
    EXPECT_FALSE(saveCropSettingsAs(PixelRect{0, 1, 1, 0}, nullptr));
    ASSERT_TRUE(loadCropSettings("gel a", rect));
    EXPECT_TRUE(sameRect(rect, PixelRect{5, 6, 7, 4}));

    // Choosing: the saved names with the action's button text.
    prompter.choice = "gel a";
    EXPECT_TRUE(loadCropSettingsDialog(rect, nullptr));
    EXPECT_EQ(prompter.offered, QStringList({"gel a"}));
    EXPECT_EQ(prompter.okText, "Load");
    // The choice is still "gel a", the only settings saved, so deleting it leaves none.
    EXPECT_TRUE(deleteCropSettingsDialog(nullptr));
    EXPECT_EQ(prompter.okText, "Delete");
    EXPECT_FALSE(hasCropSettings());
}

// A crop tool whose menu picks the entry of a given text.
class ScriptedCropHandler : public CropImageHandler
{
public:
    using CropImageHandler::CropImageHandler;
    QString pick;
    QStringList shown;
    QStringList enabled;

protected:
    // Takes the place of showing the menu, which would wait for a user. It records the entries as
    // the handler built them for this press and returns the picked one, on which the handler then
    // acts. The lists are cleared first, so they describe the latest menu only.
    QAction* runMenu(QMenu& menu, const QPoint&) override
    {
        shown.clear();
        enabled.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            shown << (action->isSeparator() ? QString("-") : action->text());
            // A separator counts as enabled in Qt, so it has to be left out by hand.
            if (action->isEnabled() && !action->isSeparator())
                enabled << action->text();
            if (action->text() == pick)
                chosen = action;
        }
        return chosen;
    }
};

// An image of 1000 x 800 pixels on 100 x 80 mm, so one pixel is 0.1 mm in both directions.
struct CropFixture
{
    CropFixture()
    {
        document = std::make_unique<ScanDataItem>("gel");
        ScanImage* image = ScanImage::newScanImage(1000, 800, 65535, true);
        image->setSizeMm(100.0f, 80.0f);
        document->addChannel(image);
        ViewTest::setViewportSize(view, QSize(500, 400));
        view.showChannel(*document, 0);
    }
    // Declared before the view, so it is destroyed after it and the view never outlives the
    // document it shows.
    std::unique_ptr<ScanDataItem> document;
    ImageZoomViewWidget view;
};

TEST(CropImageHandler, RectangleLabelAndMenu)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    CropFixture f;
    // Made with new because the view deletes its handlers on removal; a local object would be
    // destroyed twice.
    auto* handler = new ScriptedCropHandler(PixelRect{100, 279, 219, 200});
    EXPECT_EQ(handler->id(), 101);
    EXPECT_EQ(handler->priority(), 2);
    handler->init(nullptr, &f.view, f.document.get());
    f.view.addHandler(handler);
    CropGraphicsRectItem* item = handler->cropItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->scene(), f.view.scene());
    EXPECT_TRUE(item->keepInImage && item->snapToPixels && item->alwaysShowHandles && item->resizable);
    // The rectangle has gone into a scene item and back; an error of one pixel in either
    // conversion would show here.
    EXPECT_TRUE(sameRect(handler->cropRect(), PixelRect{100, 279, 219, 200}));
    // Both ends count: 219 - 100 + 1 = 120 columns and 279 - 200 + 1 = 80 rows, which at 0.1 mm
    // make 12.0 x 8.0 mm.
    EXPECT_EQ(item->labelLines(), QStringList({"120 x 80 pixels", "12.0 x 8.0 mm"}));
    // The sizes fit 10 divided by the zoom, held between 10 and 100: 10 / 0.5 gives 20, 10 / 0.05
    // would give 200 and is cut to 100, and 10 / 4 would give 2.5 and is raised to 10.
    EXPECT_EQ(CropGraphicsRectItem::labelPointSize(1.0), 10);
    EXPECT_EQ(CropGraphicsRectItem::labelPointSize(4.0), 10);
    EXPECT_EQ(CropGraphicsRectItem::labelPointSize(0.05), 100);
    EXPECT_EQ(CropGraphicsRectItem::labelPointSize(0.5), 20);

    // A left press is left to the rectangle; a right press anywhere opens the menu.
    QSignalSpy crop(handler, &CropImageHandler::cropImage);
    QSignalSpy cancel(handler, &CropImageHandler::cropCanceled);
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(handler->mousePressEvent(&left));
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(handler->mousePressEvent(&right));
    EXPECT_EQ(handler->shown, QStringList({"Crop", "-", "Load Crop Settings", "Save Crop Settings",
                                           "Delete Crop Settings", "-", "Cancel"}));
    // Nothing saved yet: nothing to load or delete.
    EXPECT_EQ(handler->enabled, QStringList({"Crop", "Save Crop Settings", "Cancel"}));
    EXPECT_EQ(crop.count() + cancel.count(), 0);

    handler->pick = "Crop";
    handler->mousePressEvent(&right);
    ASSERT_EQ(crop.count(), 1);
    // The signal carries the handler itself, from which a receiver can read the rectangle to crop.
    EXPECT_EQ(crop[0][0].value<CropImageHandler*>(), handler);
    handler->pick = "Cancel";
    handler->mousePressEvent(&right);
    EXPECT_EQ(cancel.count(), 1);

    // Removing the tool deletes it and its rectangle.
    EXPECT_TRUE(f.view.removeHandler(101));
    EXPECT_TRUE(f.view.scene()->items().isEmpty());
}

TEST(CropImageHandler, LoadedSettingsAreClippedToTheImage)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    ScriptedPrompter prompter;
    CropFixture f;
    auto* handler = new ScriptedCropHandler(PixelRect{0, 9, 9, 0});
    handler->init(nullptr, &f.view, f.document.get());
    f.view.addHandler(handler);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);

    // Saved from the menu: the rectangle as it is.
    prompter.names << "frame";
    handler->pick = "Save Crop Settings";
    handler->mousePressEvent(&right);
    PixelRect saved;
    ASSERT_TRUE(loadCropSettings("frame", saved));
    EXPECT_TRUE(sameRect(saved, PixelRect{0, 9, 9, 0}));

    // Saving takes no account of an image, so rectangles beyond 1000 x 800 are stored as given; it
    // is the handler that clips them when loading.
    ASSERT_TRUE(saveCropSettings("partly out", PixelRect{900, 900, 1200, 700}));
    ASSERT_TRUE(saveCropSettings("wholly out", PixelRect{2000, 900, 2100, 700}));
    handler->pick = "Load Crop Settings";
    prompter.choice = "partly out";
    handler->mousePressEvent(&right);
    EXPECT_TRUE(handler->enabled.contains("Load Crop Settings"));
    // The last column is 999 and the last row 799, so 1200 becomes 999 and 900 becomes 799, while
    // 900 and 700 on the other sides stay.
    EXPECT_TRUE(sameRect(handler->cropRect(), PixelRect{900, 799, 999, 700}));
    prompter.choice = "wholly out";
    handler->mousePressEvent(&right);
    // Columns 2000 to 2100 share nothing with the image. The result is then the whole image,
    // neither an empty rectangle nor the one set before.
    EXPECT_TRUE(sameRect(handler->cropRect(), PixelRect{0, 799, 999, 0}));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Deleting leaves the rectangle where it is.
    handler->pick = "Delete Crop Settings";
    prompter.choice = "frame";
    handler->mousePressEvent(&right);
    EXPECT_FALSE(cropSettingsExist("frame"));
    EXPECT_TRUE(sameRect(handler->cropRect(), PixelRect{0, 799, 999, 0}));
}

} // namespace
