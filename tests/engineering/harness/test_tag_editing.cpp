// Naming and tagging: the name dialog's acceptance, the tag panel's modes and
// its new tags, the selector's lists, and the frame-limit lines.
#include "HarnessDatabase.h"
#include "ScriptedDialogs.h"

#include "harness/GraphicsHorizLineItem.h"
#include "harness/ImageDatabase.h"
#include "harness/NewStringDialog.h"
#include "harness/TagEditorWidget.h"
#include "harness/TagSelectorDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Each row gets a fresh dialog in which "smile" and "faint" are already taken, so no row depends
// on the text left by the one before.
TEST(NewStringDialog, AcceptsOnlyNewNonEmptyNames)
{
    // "SMILE" is refused along with "smile", so taken names are compared without regard to letter
    // case. Blanks count as characters: two spaces are a name, and " smile" differs from "smile".
    const struct
    {
        const char* typed;
        bool valid;
    } cases[] = {
        {"", false}, {"smile", false}, {"SMILE", false}, {"smiles", true}, {"  ", true}, {" smile", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NewStringDialog dialog(QStringLiteral("Tag"), {QStringLiteral("smile"), QStringLiteral("faint")});
        auto* input = dialog.findChild<QLineEdit*>(QStringLiteral("input"));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // QLineEdit signals a change only when the text differs. Without this first text, the
        // empty row would check the dialog's initial state and not the reaction to a cleared
        // field.
        input->setText(QStringLiteral("x"));
        input->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(ok->isEnabled(), c.valid);
        EXPECT_EQ(input->font().bold(), !c.valid);
        // A disabled button ignores click(), so only accepted names go on to OK. The text must
        // come back exactly as typed, leading blanks included.
        if (c.valid) {
            ok->click();
            EXPECT_EQ(dialog.text(), QString::fromLatin1(c.typed));
        }
    }
}

// GoogleTest builds a new fixture for each TEST_F, so tags stored by one test are not seen by the
// next. Members are destroyed in reverse order: the database goes before the folder that holds its
// file.
struct TagFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<ImageDatabase> database;
    ScriptedDialogs dialogs;

    void SetUp() override
    {
        // The file is filled before ImageDatabase is constructed on the folder. Custom tags take
        // ids 1 and 2 here, which the id expected for a new tag relies on.
        HarnessDatabase::create(dir.path(), "INSERT INTO ImagerTag VALUES (2, 'Tolvar');"
                                            "INSERT INTO CustomTag VALUES (1, 'smile'), (2, 'faint');");
        database = std::make_unique<ImageDatabase>(dir.path());
    }
};

// Keeps the order of the box, so the comparisons check the position of each entry as well as its
// presence.
QStringList texts(const QComboBox* box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

TEST_F(TagFixture, ModesOfferAnyOrUnknown)
{
    TagEditorWidget images;
    images.init(TagEditorWidget::ImageTags, database.get());
    TagEditorWidget tests;
    tests.init(TagEditorWidget::TestSelection, database.get());
    // For quality, the test mode puts "Any Quality" where the image mode has "Unknown". The imager
    // box of the test mode offers both, and its "Any Imager" entry has id -1.
    EXPECT_EQ(texts(images.findChild<QComboBox*>("qualityComboBox")), QStringList({"Unknown", "Poor", "Ok", "Good"}));
    EXPECT_EQ(texts(tests.findChild<QComboBox*>("qualityComboBox")), QStringList({"Any Quality", "Poor", "Ok", "Good"}));
    EXPECT_EQ(texts(tests.findChild<QComboBox*>("imagersComboBox")), QStringList({"Any Imager", "Unknown", "Tolvar"}));
    EXPECT_EQ(tests.tagSet().imagerTag().id(), -1);

    // A tag set is shown by ids; an unknown id leaves its box alone.
    tests.updateTagSelections(TagSet(ImagerTag(2, {}), StainTag(9, {}), QualityTag(3, 1),
                                     {CustomTag(1, "smile"), CustomTag(2, "faint")}));
    // The tag was passed with id 2 and an empty name, so "Tolvar" comes from the listed entry.
    // Stain id 9 matches no entry, and that box stays at -1.
    EXPECT_EQ(tests.tagSet().imagerTag().name(), QStringLiteral("Tolvar"));
    EXPECT_EQ(tests.tagSet().stainTag().id(), -1);
    EXPECT_EQ(tests.findChild<QLineEdit*>("customTagsLineEdit")->text(), QStringLiteral("smile, faint"));
}

TEST_F(TagFixture, NewTagsAreStoredAtOnce)
{
    TagEditorWidget editor;
    editor.init(TagEditorWidget::ImageTags, database.get());
    // A new imager is listed; the one shown stays.
    dialogs.work([](QDialog& dialog) {
        // The handler is set before the click because the click opens a modal dialog and returns
        // only once that dialog is done.
        dialog.findChild<QLineEdit*>(QStringLiteral("input"))->setText(QStringLiteral("Brannoc"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    editor.findChild<QToolButton*>("addImagerToolButton")->click();
    EXPECT_EQ(texts(editor.findChild<QComboBox*>("imagersComboBox")), QStringList({"Unknown", "Tolvar", "Brannoc"}));
    EXPECT_EQ(editor.tagSet().imagerTag().name(), QStringLiteral("Unknown"));

    // A custom tag made in the selector is stored and assigned with its new id.
    dialogs.work([this](QDialog& selector) {
        // The name dialog opens from inside the selector, so its handler is registered while the
        // selector's own handler is running, just before the button that needs it.
        dialogs.work([](QDialog& name) {
            name.findChild<QLineEdit*>(QStringLiteral("input"))->setText(QStringLiteral("blurred"));
            name.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return name.result();
        });
        selector.findChild<QPushButton*>(QStringLiteral("addNewTagButton"))->click();
        selector.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return selector.result();
    });
    editor.findChild<QPushButton*>("editTagsPushButton")->click();
    ASSERT_EQ(editor.tagSet().customTags().size(), 1);
    // Ids 1 and 2 are taken by the fixture, so the new tag gets 3. The query that follows reads
    // the database itself, which shows the tag was stored and not just held by the editor.
    EXPECT_EQ(editor.tagSet().customTags().first().id(), 3);
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT id, tag FROM CustomTag WHERE tag = 'blurred'"),
              QStringLiteral("3|blurred"));
}

TEST(TagSelectorDialog, MovingTheLastAvailableTagSelectsTheFirstAssigned)
{
    TagSelectorDialog dialog;
    // The first list holds every tag and the second the assigned ones. The available list shows
    // the difference, here "faint" alone.
    dialog.setTags({CustomTag(1, "smile"), CustomTag(2, "faint")}, {CustomTag(1, "smile")});
    auto* available = dialog.findChild<QListWidget*>("availableTagsColumnsWidget");
    auto* assigned = dialog.findChild<QListWidget*>("selectedTagsColumnsWidget");
    ASSERT_EQ(available->count(), 1);
    // Nothing is selected by the test beforehand, so the move relies on the dialog having selected
    // "faint" itself.
    dialog.findChild<QToolButton*>("moveToSelectedButton")->click();
    EXPECT_EQ(available->count(), 0);
    ASSERT_EQ(assigned->selectedItems().size(), 1);
    EXPECT_EQ(assigned->selectedItems().first()->text(), QStringLiteral("faint"));
    EXPECT_TRUE(dialog.findChild<QToolButton*>("moveToAvailableButton")->isEnabled());
    dialog.accept();
    ASSERT_EQ(dialog.selectedTags().size(), 2);
    // "faint" comes ahead of "smile" although it was assigned later, so a moved tag is not simply
    // appended.
    EXPECT_EQ(dialog.selectedTags().first().name(), QStringLiteral("faint"));
}

TEST(GraphicsHorizLineItem, MovesOnlyUpAndDown)
{
    QGraphicsScene scene;
    auto* line = new GraphicsHorizLineItem(QPointF(0, 10), QPointF(100, 10));
    line->setFlag(QGraphicsItem::ItemIsMovable, true);
    // The scene takes ownership of the line, which is why the test never deletes it.
    scene.addItem(line);
    line->setPos(35, 20);
    // The x of 35 is dropped and the y of 20 is kept.
    EXPECT_EQ(line->pos(), QPointF(0, 20));
    // The hit area reaches 5 units around the line.
    EXPECT_TRUE(line->shape().contains(QPointF(50, 14.5)));
    // shape() uses the item's own coordinates, so the move to y 20 does not count: the line lies
    // at 10 and its area ends at 15, between 14.5 and 16.
    EXPECT_FALSE(line->shape().contains(QPointF(50, 16)));
}

} // namespace
