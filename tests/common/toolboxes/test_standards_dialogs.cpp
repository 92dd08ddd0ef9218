// The Manage Standards dialog and the standard editors in a temporary data
// root: listing, filtering, copying, renaming, deleting and editing user
// standards, the refusals, and the built-in standards that stay read-only.
#include "FakeApplicationWindow.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "ui_EditStandardDialog.h"
#include "ui_EditStandardValueDialog.h"
#include "ui_ManageStandardsDialog.h"

#include "document/StandardsManager.h"
#include "protocols/DoubleValidator.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/EditStandardDialog.h"
#include "toolboxes/EditStandardValueDialog.h"
#include "toolboxes/ManageStandardsDialog.h"
#include "toolboxes/RenameDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using OstrelNative::Standard;
using OstrelNative::StandardValue;

namespace {

// The shell's standards keeper behind the test main window.
class StandardsWindow : public LumistoTest::FakeApplicationWindow
{
public:
    StandardsManager* standardsManager() override { return &manager; }
    // Public so that tests can store standards and watch signals on the same object that the
    // dialogs get through standardsManager().
    StandardsManager manager;
};

QString nameOf(const Standard& s)
{
    return QString::fromStdWString(s.name());
}

// Puts the name into the path as it stands, without any check, so it also gives the path that an
// empty or odd name would lead to.
QString fileOf(const QString& name)
{
    return StandardsManager::standardsDirectory() + QLatin1Char('/') + name + QStringLiteral(".std");
}

// A protein standard gets kDa and any other type gets bp. The values keep the order given, have
// empty labels and are not flagged as invisible.
Standard userStandard(const QString& name, std::initializer_list<float> values, int type = Standard::ProteinStandard)
{
    Standard s(name.toStdWString(), type, type == Standard::ProteinStandard ? Standard::UnitsKDa : Standard::UnitsBp);
    for (float v : values)
        s.addValue(StandardValue{L"", v, false});
    return s;
}

void keepScreenshot(QWidget& widget, const QString& name)
{
    // The widget is shown and its events are handled in each run; only the picture depends on the
    // variable. Later checks in the calling test therefore work on a visible dialog.
    widget.show();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        widget.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Work for the next modal dialog: fill in a value dialog and press OK.
std::function<int(QDialog&)> enterValue(const QString& value, const QString& description)
{
    // The captures are by value because the function runs later, when the code under test opens
    // its dialog. The cast to a reference throws std::bad_cast if another kind of dialog appears.
    // The result is Rejected when accept() refuses the input.
    return [value, description](QDialog& dialog) {
        auto& editor = dynamic_cast<EditStandardValueDialog&>(dialog);
        editor.form()->valueLineEdit->setText(value);
        editor.form()->textLineEdit->setText(description);
        editor.accept();
        return editor.result();
    };
}

// Work for the next modal dialog: type a name into the rename dialog and press OK.
std::function<int(QDialog&)> enterName(const QString& name)
{
    // setText() does not hold back characters that could not be typed, so the name reaches
    // accept() exactly as given.
    return [name](QDialog& dialog) {
        auto& rename = dynamic_cast<RenameDialog&>(dialog);
        rename.lineEdit()->setText(name);
        rename.accept();
        return rename.result();
    };
}

// Members are built in this order and destroyed in reverse, so the temporary home is in place
// before the window with its standards manager is made, and it outlives both.
struct Fixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    StandardsWindow window;
};

} // namespace

// Goes through the list, the buttons, the filter and the closing of the dialog. The two user
// standards are saved before the dialog is made, so its first listing has them, one protein and
// one DNA standard for the filter checks.
TEST(ManageStandardsDialog, ListsBuiltInStandardsReadOnlyAndFilters)
{
    Fixture f;
    f.window.manager.saveStandard(userStandard(QStringLiteral("Lab ladder"), {100.0f, 50.0f, 10.0f}));
    f.window.manager.saveStandard(userStandard(QStringLiteral("Lab DNA"), {1000.0f, 500.0f}, 2));

    ManageStandardsDialog dialog(&f.window, nullptr);
    keepScreenshot(dialog, QStringLiteral("manage-standards.png"));
    int builtIn = 0;
    // allStandards() puts the built-in standards first and gives their number, so row < builtIn
    // tells which rows have to be marked.
    const std::vector<Standard> all = StandardsManager::allStandards(&builtIn);
    ASSERT_EQ(dialog.model()->rowCount(), int(all.size()));
    for (int row = 0; row < dialog.model()->rowCount(); ++row) {
        const QStandardItem* name = dialog.model()->item(row, 0);
        EXPECT_EQ(name->text(), nameOf(all[std::size_t(row)]));
        // Comparing two conditions checks both ways: built-in rows carry the mark 10 and the red
        // colour, and user rows carry neither.
        EXPECT_EQ(name->data(ManageStandardsDialog::BuiltInRole).toInt() == 10, row < builtIn) << row;
        EXPECT_EQ(name->foreground().color() == QColor(Qt::red), row < builtIn) << row;
    }
    EXPECT_EQ(dialog.model()->item(0, 1)->text(), "Protein");

    // A red row cannot be edited, deleted or renamed; Copy and New stay.
    Ui::ManageStandardsDialog* ui = dialog.form();
    dialog.selectStandard(QStringLiteral("Varnel Tessaro"));
    EXPECT_EQ(dialog.selectedStandardName(), "Varnel Tessaro");
    EXPECT_FALSE(ui->editButton->isEnabled());
    EXPECT_FALSE(ui->deleteButton->isEnabled());
    EXPECT_FALSE(ui->renameButton->isEnabled());
    EXPECT_TRUE(ui->copyButton->isEnabled());
    EXPECT_TRUE(ui->newButton->isEnabled());
    dialog.selectStandard(QStringLiteral("Lab ladder"));
    EXPECT_TRUE(ui->editButton->isEnabled());
    EXPECT_TRUE(ui->deleteButton->isEnabled());
    EXPECT_TRUE(ui->renameButton->isEnabled());
    // Even when asked, a built-in standard is not removed.
    dialog.selectStandard(QStringLiteral("Varnel Tessaro"));
    f.dialogs.answer(QMessageBox::Yes);
    // The slot is called directly, past the disabled button, with a Yes waiting in case it asks.
    // The refusal therefore has to come from the slot itself.
    dialog.on_deleteButton_clicked();
    EXPECT_TRUE(StandardsManager::isBuiltInStandard(QStringLiteral("Varnel Tessaro")));
    EXPECT_TRUE(dialog.visibleStandardNames().contains("Varnel Tessaro"));

    // "DNA" hides protein standards; "All Standards" shows every one.
    ui->showComboBox->setCurrentIndex(2);
    const QStringList dna = dialog.visibleStandardNames();
    EXPECT_TRUE(dna.contains("Lab DNA"));
    EXPECT_TRUE(dna.contains("Varnel 100 bp Kestrin Ruler"));
    EXPECT_FALSE(dna.contains("Lab ladder"));
    EXPECT_FALSE(dna.contains("Varnel Tessaro"));
    // The protein standard selected before is hidden by the filter, so the selection has to move
    // to a row that is still visible instead of becoming empty.
    EXPECT_FALSE(dialog.selectedStandardName().isEmpty());
    ui->showComboBox->setCurrentIndex(0);
    EXPECT_EQ(dialog.visibleStandardNames().size(), int(all.size()));

    // Unknown name: the first visible row.
    dialog.selectStandard(QStringLiteral("No such standard"));
    EXPECT_EQ(dialog.selectedStandardName(), "Varnel Tessaro");

    // A protocol of the Nimbra imager shows protein standards only.
    ProtocolSettings nimbra(1);
    // The dialog above was given no protocol and started with all standards. Here the protocol
    // decides the filter, so index 1 is already chosen when the dialog opens.
    ManageStandardsDialog forNimbra(&f.window, &nimbra);
    EXPECT_EQ(forNimbra.form()->showComboBox->currentIndex(), 1);
    EXPECT_FALSE(forNimbra.visibleStandardNames().contains("Lab DNA"));
    EXPECT_TRUE(forNimbra.visibleStandardNames().contains("Lab ladder"));

    // OK and a double click both close it with the selection kept.
    forNimbra.selectStandard(QStringLiteral("Lab ladder"));
    // The index passed is invalid, so the slot has to work with the current selection and not with
    // the row it is handed.
    forNimbra.on_treeView_doubleClicked(QModelIndex());
    EXPECT_EQ(forNimbra.result(), QDialog::Accepted);
    EXPECT_EQ(forNimbra.selectedStandardName(), "Lab ladder");
}

// Copies, deletes and renames real files in one chain, in which each part starts from what the one
// before left in the folder. Reordering the parts would change the names expected later.
TEST(ManageStandardsDialog, CopyRenameAndDelete)
{
    Fixture f;
    ManageStandardsDialog dialog(&f.window, nullptr);
    // Counts the manager's notifications. Three copies must give exactly three, so a copy may
    // neither stay silent nor announce itself twice.
    QSignalSpy changed(&f.window.manager, &StandardsManager::standardsChanged);
    const QString x = QStringLiteral("Varnel Wide Altira");

    dialog.selectStandard(x);
    dialog.on_copyButton_clicked();
    EXPECT_EQ(dialog.selectedStandardName(), "Copy of " + x);
    // A new copy becomes the selected row, so the source has to be selected again; otherwise the
    // next click would copy the copy.
    dialog.selectStandard(x);
    dialog.on_copyButton_clicked();
    EXPECT_EQ(dialog.selectedStandardName(), "Copy (1) of " + x);
    dialog.selectStandard(x);
    dialog.on_copyButton_clicked();
    EXPECT_EQ(dialog.selectedStandardName(), "Copy (2) of " + x);
    EXPECT_TRUE(QFile::exists(fileOf("Copy (1) of " + x)));
    EXPECT_EQ(changed.count(), 3);
    // A copy keeps type, units and values.
    const Standard source = StandardsManager::standard(x);
    const Standard copy = StandardsManager::standard("Copy of " + x);
    // The copy is loaded anew through the manager, so this compares what was stored and not what
    // the dialog shows.
    EXPECT_EQ(copy.values().size(), source.values().size());
    EXPECT_EQ(copy.units, source.units);

    // Delete asks first; No keeps the file.
    dialog.selectStandard("Copy of " + x);
    f.dialogs.answer(QMessageBox::No);
    // The answer is queued before the click, because the question is a modal box and the slot does
    // not return until it is answered.
    dialog.on_deleteButton_clicked();
    EXPECT_EQ(f.dialogs.messages().last().title, "Confirm");
    EXPECT_EQ(f.dialogs.lastText(), "Delete selected standard?");
    EXPECT_TRUE(QFile::exists(fileOf("Copy of " + x)));
    f.dialogs.answer(QMessageBox::Yes);
    dialog.on_deleteButton_clicked();
    EXPECT_FALSE(QFile::exists(fileOf("Copy of " + x)));
    EXPECT_FALSE(dialog.visibleStandardNames().contains("Copy of " + x));
    // The freed name is the first one tried again.
    dialog.selectStandard(x);
    dialog.on_copyButton_clicked();
    // The search for a free name begins at "Copy of" again, although the copies numbered (1) and
    // (2) exist.
    EXPECT_EQ(dialog.selectedStandardName(), "Copy of " + x);

    // Rename: the new file is there and selected, the old one gone.
    dialog.selectStandard("Copy (2) of " + x);
    f.dialogs.work(enterName(QStringLiteral("Lab Altira")));
    dialog.on_renameButton_clicked();
    EXPECT_EQ(dialog.selectedStandardName(), "Lab Altira");
    EXPECT_TRUE(QFile::exists(fileOf("Lab Altira")));
    EXPECT_FALSE(QFile::exists(fileOf("Copy (2) of " + x)));
    EXPECT_EQ(StandardsManager::standard("Lab Altira").values().size(), source.values().size());

    // A cancelled rename changes nothing.
    dialog.on_renameButton_clicked();
    // No work is queued for the dialog this time, so it comes back as cancelled and the file keeps
    // its name.
    EXPECT_TRUE(QFile::exists(fileOf("Lab Altira")));
}

// Pairs a typed name with the message it must raise, for a standard called "Mine" beside another
// called "Other". A null text means that only the title is compared.
TEST(RenameDialog, RefusesNamesInUseBadAndEmpty)
{
    Fixture f;
    f.window.manager.saveStandard(userStandard(QStringLiteral("Mine"), {10.0f, 5.0f}));
    f.window.manager.saveStandard(userStandard(QStringLiteral("Other"), {10.0f, 5.0f}));
    const struct
    {
        const char* typed;
        const char* title; // empty: accepted
        const char* text;
    } cases[] = {
        {"Mine", "Error", "Unable to rename standard 'Mine'.\n\nThis standard name already exists."},
        {"Other", "Error", "Unable to rename standard 'Other'.\n\nThis standard name already exists."},
        {"Varnel Tessaro", "Invalid Standard Name", "Default standard 'Varnel Tessaro' already exists."},
        {"", "Invalid Standard Name", "Please enter a name for the standard."},
        {"../Mine", "Invalid Standard Name", nullptr},
        {"a/b", "Invalid Standard Name", nullptr},
        {" Mine", "Invalid Standard Name", nullptr},
        {"Mine 2", "", nullptr},
    };
    for (const auto& c : cases) {
        // Drops the messages of the case before, so that the count of one below belongs to this
        // name.
        f.dialogs.clear();
        // The dialog starts with the present name. Confirming it unchanged is refused too, since
        // the name is in use by the standard itself.
        RenameDialog rename(QStringLiteral("Mine"));
        EXPECT_EQ(rename.windowTitle(), "Rename Standard");
        EXPECT_EQ(rename.newName(), "Mine");
        rename.lineEdit()->setText(QString::fromUtf8(c.typed));
        rename.accept();
        if (!*c.title) {
            EXPECT_EQ(rename.result(), QDialog::Accepted) << c.typed;
            EXPECT_TRUE(f.dialogs.messages().isEmpty()) << c.typed;
            continue;
        }
        // Rejected is also what a QDialog reports before it is closed, so this proves that
        // accept() did not go through, not that the dialog went away.
        EXPECT_EQ(rename.result(), QDialog::Rejected) << c.typed;
        ASSERT_EQ(f.dialogs.messages().size(), 1) << c.typed;
        EXPECT_EQ(f.dialogs.messages().first().title, c.title) << c.typed;
        if (c.text)
            EXPECT_EQ(f.dialogs.lastText(), c.text) << c.typed;
    }
    // Typing cannot put a path separator into the name.
    RenameDialog rename(QStringLiteral("Mine"));
    rename.lineEdit()->clear();
    // Key events pass through the field's input check, unlike setText() in the table above: the
    // slash is dropped and the letters around it stay.
    QTest::keyClicks(rename.lineEdit(), QStringLiteral("a/b"));
    EXPECT_EQ(rename.newName(), "ab");
}

// The name in the list comes from inside a file and need not match the name of that file. Copying,
// editing and deleting such an entry must leave the files in the standards folder as they are.
TEST(ManageStandardsDialog, NamesFromFilesStayInsideTheStandardsFolder)
{
    Fixture f;
    // A standards file whose stored name climbs out of the folder.
    const QString folder = StandardsManager::standardsDirectory();
    f.window.manager.saveStandard(userStandard(QStringLiteral("Planted"), {10.0f, 5.0f}));
    QFile planted(fileOf(QStringLiteral("Planted")));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    // Changing the bytes of a saved standard alters the stored name and nothing else; the file
    // itself is still called Planted.std.
    QByteArray text = planted.readAll();
    planted.close();
    text.replace("Planted", "../../Escaped");
    TemporaryHome::writeFile(fileOf(QStringLiteral("Planted")), text);
    // Makes sure that the replacement took effect. Without it the rest of the test would run on an
    // ordinary standard and prove nothing.
    ASSERT_EQ(nameOf(StandardsManager::loadStandardFile(QStringLiteral("Planted.std"))), "../../Escaped");

    ManageStandardsDialog dialog(&f.window, nullptr);
    dialog.selectStandard(QStringLiteral("../../Escaped"));
    ASSERT_EQ(dialog.selectedStandardName(), "../../Escaped");
    const QStringList before = QDir(folder).entryList(QDir::Files);

    // Copy: refused with the save error, nothing written anywhere.
    dialog.on_copyButton_clicked();
    EXPECT_EQ(f.dialogs.messages().last().title, "Error");
    EXPECT_TRUE(f.dialogs.lastText().startsWith("Unable to save standard 'Copy of ../../Escaped'.\n"));
    // An equal listing means that no file was added to the folder or removed from it; the next two
    // checks look at places outside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    EXPECT_FALSE(QFile::exists(f.home.path("Escaped.std")));
    EXPECT_FALSE(QFile::exists(f.home.path("data/Escaped.std")));

    // Edit and OK: the editor refuses the name before anything is saved.
    f.dialogs.clear();
    // Accepts without changing anything, so the stored name is what the editor judges. On a
    // refusal the returned result is Rejected, and the calling dialog sees the same as after a
    // cancel.
    f.dialogs.work([](QDialog& d) {
        auto& editor = dynamic_cast<EditStandardDialog&>(d);
        editor.accept();
        return editor.result();
    });
    dialog.on_editButton_clicked();
    ASSERT_FALSE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.dialogs.messages().first().title, "Invalid Standard Name");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);

    // Delete: the stored name is no file of the folder, so nothing goes.
    f.dialogs.answer(QMessageBox::Yes);
    dialog.selectStandard(QStringLiteral("../../Escaped"));
    dialog.on_deleteButton_clicked();
    // Planted.std remains as well: deletion goes by the name stored in the file, not by the file
    // that the row was read from.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

// Builds a standard from an empty editor through its slots, then loads it again by name to check
// what was saved.
TEST(EditStandardDialog, NewStandardIsSavedLargestValueFirst)
{
    Fixture f;
    EditStandardDialog editor(&f.window);
    Ui::EditStandardDialog* ui = editor.form();
    EXPECT_EQ(editor.windowTitle(), "Edit Standard");
    EXPECT_EQ(ui->nameLineEdit->text(), "New Standard");
    EXPECT_EQ(ui->typeComboBox->currentText(), "Protein Standard");
    EXPECT_EQ(ui->unitsComboBox->currentText(), "Molecular Weight (kDa)");
    EXPECT_EQ(ui->tableWidget->rowCount(), 0);
    EXPECT_FALSE(ui->editPushButton->isEnabled());
    EXPECT_FALSE(ui->deletePushButton->isEnabled());

    // Add proposes 1 and an empty description.
    f.dialogs.work([](QDialog& d) {
        auto& value = dynamic_cast<EditStandardValueDialog&>(d);
        EXPECT_EQ(value.form()->valueLineEdit->text(), "1");
        EXPECT_EQ(value.form()->textLineEdit->text(), "");
        value.reject();
        return value.result();
    });
    // This round cancels, so the proposed contents are seen without a row being added.
    editor.on_addPushButton_clicked();
    EXPECT_EQ(ui->tableWidget->rowCount(), 0);

    // The smaller value goes in first to show that the table sorts itself: 250 is added second and
    // lands in row 0. Cells show two decimals, hence "250.00".
    f.dialogs.work(enterValue("10", "Small"));
    editor.on_addPushButton_clicked();
    f.dialogs.work(enterValue("250", "Large"));
    editor.on_addPushButton_clicked();
    ASSERT_EQ(ui->tableWidget->rowCount(), 2);
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "250.00");
    EXPECT_EQ(ui->tableWidget->item(0, 1)->text(), "Large");
    keepScreenshot(editor, QStringLiteral("edit-standard.png"));

    // One value only is refused.
    ui->tableWidget->setCurrentCell(1, 0);
    // Deletion works on the current row. Row 1 holds the 10, so a single value is left, and
    // accept() refuses that and keeps the editor usable for the next steps.
    editor.on_deletePushButton_clicked();
    editor.accept();
    EXPECT_EQ(f.dialogs.lastText(), "Please enter at least two standard values.");
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    f.dialogs.work(enterValue("10", "Small"));
    editor.on_addPushButton_clicked();

    // The spy begins here, so its count covers just the save made by the accept() below.
    QSignalSpy changed(&f.window.manager, &StandardsManager::standardsChanged);
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(changed.count(), 1);
    const Standard saved = StandardsManager::standard(QStringLiteral("New Standard"));
    ASSERT_EQ(saved.values().size(), 2u);
    // The values are saved in the order of the table, largest first, and not in the order in which
    // they were entered.
    EXPECT_EQ(saved.values()[0].value, 250.0f);
    EXPECT_EQ(saved.values()[0].label, L"Large");
    EXPECT_EQ(saved.values()[1].value, 10.0f);
    EXPECT_EQ(saved.type, Standard::ProteinStandard);
    EXPECT_EQ(saved.units, Standard::UnitsKDa);
    EXPECT_EQ(nameOf(editor.standard()), "New Standard");
}

// Takes one editor through several refusals in a row. A refused accept() must leave the contents
// in place, because each part goes on with the table of the one before.
TEST(EditStandardDialog, RefusalsAndUnits)
{
    Fixture f;
    EditStandardDialog editor(&f.window);
    Ui::EditStandardDialog* ui = editor.form();

    // Nucleic acid standards are in bp, kb or Mb; protein ones in kDa.
    ui->typeComboBox->setCurrentIndex(1);
    // A change of type refills the units box, so its entries are counted after each switch. ASSERT
    // is used because the texts mean little if the count is wrong.
    ASSERT_EQ(ui->unitsComboBox->count(), 3);
    EXPECT_EQ(ui->unitsComboBox->currentText(), "Base Pairs (bp)");
    EXPECT_EQ(ui->unitsComboBox->itemText(2), "Mega Base Pairs (Mb)");
    ui->typeComboBox->setCurrentIndex(0);
    ASSERT_EQ(ui->unitsComboBox->count(), 1);
    EXPECT_EQ(ui->unitsComboBox->currentText(), "Molecular Weight (kDa)");

    // 50, 20, 50: the second 50 becomes current.
    for (const char* v : {"50", "20", "50"}) {
        f.dialogs.work(enterValue(v, ""));
        editor.on_addPushButton_clicked();
    }
    editor.accept();
    EXPECT_EQ(f.dialogs.messages().last().title, "Invalid Value");
    EXPECT_EQ(f.dialogs.lastText(), "Identical standard values found.");
    // Sorted, the values are 50, 50, 20, so the second 50 stands in row 1. Column 0 holds the
    // values, which puts the cursor on the number to correct.
    EXPECT_EQ(ui->tableWidget->currentRow(), 1);
    EXPECT_EQ(ui->tableWidget->currentColumn(), 0);
    EXPECT_EQ(editor.result(), QDialog::Rejected);

    // Edit changes the current row's value and keeps the order.
    ui->tableWidget->setCurrentCell(1, 0);
    f.dialogs.work(enterValue("75", "Changed"));
    editor.on_editPushButton_clicked();
    // 75 replaces the second 50 and sorts to the top. That also removes the duplicate, leaving 75,
    // 50, 20, so the next refusals are about the name alone.
    EXPECT_EQ(ui->tableWidget->item(0, 0)->text(), "75.00");
    EXPECT_EQ(ui->tableWidget->item(0, 1)->text(), "Changed");

    // An empty name is refused; nothing is saved.
    ui->nameLineEdit->clear();
    f.dialogs.clear();
    editor.accept();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, "Invalid Standard Name");
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    // Both checks are needed. A file for the empty name would be called ".std", which is hidden on
    // Unix, and QDir::Files without QDir::Hidden does not list hidden files.
    EXPECT_FALSE(QFile::exists(fileOf(QString())));
    EXPECT_TRUE(QDir(StandardsManager::standardsDirectory()).entryList(QDir::Files).isEmpty());

    // The name of a built-in standard is refused.
    ui->nameLineEdit->setText(QStringLiteral("Varnel Tessaro"));
    editor.accept();
    // The wording ends without a full stop, unlike the rename dialog's text for the same case, so
    // the two strings cannot be shared.
    EXPECT_EQ(f.dialogs.lastText(), "Default standard 'Varnel Tessaro' already exists");
    EXPECT_EQ(editor.result(), QDialog::Rejected);
}

// The focus decides what the keys act on: text in a text field, the current table row anywhere
// else. The row count goes 3, 3, 2, 1, 0 along the test.
TEST(EditStandardDialog, DeleteKeysRemoveRowsButNotWhileTextIsTyped)
{
    Fixture f;
    EditStandardDialog editor(&f.window);
    editor.setStandard(userStandard(QStringLiteral("Keys"), {100.0f, 50.0f, 10.0f}));
    Ui::EditStandardDialog* ui = editor.form();
    editor.show();
    // A widget gets the keyboard focus only in the active window, so the dialog is shown and
    // activated before setFocus() is used.
    QApplication::setActiveWindow(&editor);
    // A row is current from here on. If the rows survive the keys typed in the name field, that is
    // due to the focus and not to a missing selection.
    ui->tableWidget->setCurrentCell(0, 0);
    ASSERT_EQ(ui->tableWidget->rowCount(), 3);
    EXPECT_TRUE(ui->deletePushButton->isEnabled());

    // Typed in the name field, Backspace edits the name only.
    ui->nameLineEdit->setFocus();
    ui->nameLineEdit->end(false);
    // Backspace takes the "s" from "Keys", and Delete at the end of the text has nothing to
    // remove. Neither key may go on to the table.
    QTest::keyClick(ui->nameLineEdit, Qt::Key_Backspace);
    QTest::keyClick(ui->nameLineEdit, Qt::Key_Delete);
    EXPECT_EQ(ui->nameLineEdit->text(), "Key");
    EXPECT_EQ(ui->tableWidget->rowCount(), 3);

    // In the table it removes the selected row.
    ui->tableWidget->setFocus();
    QTest::keyClick(ui->tableWidget, Qt::Key_Backspace);
    EXPECT_EQ(ui->tableWidget->rowCount(), 2);
    // Chooses a row again after the removal, so the next key does not depend on where the
    // selection went.
    ui->tableWidget->setCurrentCell(0, 0);
    QTest::keyClick(ui->tableWidget, Qt::Key_Delete);
    EXPECT_EQ(ui->tableWidget->rowCount(), 1);

    // From any control that is not a text field, as from the table.
    ui->tableWidget->setCurrentCell(0, 0);
    ui->editPushButton->setFocus();
    // Stops here if the button did not get the focus, because the key press would then not show
    // what it is meant to show.
    ASSERT_TRUE(ui->editPushButton->hasFocus());
    QTest::keyClick(ui->editPushButton, Qt::Key_Delete);
    EXPECT_EQ(ui->tableWidget->rowCount(), 0);
}

// Three editors work on the same folder one after the other. Each has its own block, so a dialog
// is gone before the next is made, while the files it saved remain.
TEST(EditStandardDialog, RenamingAnEditedStandard)
{
    Fixture f;
    f.window.manager.saveStandard(userStandard(QStringLiteral("First"), {100.0f, 50.0f}));
    f.window.manager.saveStandard(userStandard(QStringLiteral("Second"), {30.0f, 20.0f}));

    // Saved under its own name without a question.
    {
        EditStandardDialog editor(&f.window);
        // The editor is given the standard together with its name, so saving it under that name
        // does not count as a clash with the file that already exists.
        editor.setStandard(StandardsManager::standard(QStringLiteral("First")));
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
    }
    // To another user standard's name: "Replace Standard"; No keeps both.
    {
        EditStandardDialog editor(&f.window);
        editor.setStandard(StandardsManager::standard(QStringLiteral("First")));
        editor.form()->nameLineEdit->setText(QStringLiteral("Second"));
        f.dialogs.answer(QMessageBox::No);
        editor.accept();
        EXPECT_EQ(f.dialogs.messages().last().title, "Replace Standard");
        EXPECT_EQ(f.dialogs.lastText(), "Standard 'Second' already exists. Do you want to replace existing standard?");
        EXPECT_EQ(editor.result(), QDialog::Rejected);
        // The standard still begins with its own 30, so the No has written nothing.
        EXPECT_EQ(StandardsManager::standard(QStringLiteral("Second")).values()[0].value, 30.0f);
        // Yes overwrites it and removes the file of the old name.
        f.dialogs.answer(QMessageBox::Yes);
        // The same editor is accepted a second time: after the No it still holds the changed name
        // and the values of the first standard.
        editor.accept();
        EXPECT_EQ(editor.result(), QDialog::Accepted);
        // 100 is the first value of the standard being edited, so the contents were replaced and
        // not merged.
        EXPECT_EQ(StandardsManager::standard(QStringLiteral("Second")).values()[0].value, 100.0f);
        EXPECT_FALSE(QFile::exists(fileOf(QStringLiteral("First"))));
    }
    // A copy of a built-in standard keeps none of its not-visible flags.
    {
        EditStandardDialog editor(&f.window);
        Standard wide = StandardsManager::standard(QStringLiteral("Varnel Wide Altira"));
        // Makes sure that there is a flag to lose. If none were set, the loop below would pass
        // without proving anything.
        ASSERT_TRUE(wide.values().back().notVisibleInNM);
        editor.setStandard(wide);
        editor.form()->nameLineEdit->setText(QStringLiteral("My Altira"));
        editor.accept();
        const Standard saved = StandardsManager::standard(QStringLiteral("My Altira"));
        // The number of values is compared first: the flagged ones must be kept with the flag
        // cleared, not left out.
        ASSERT_EQ(saved.values().size(), wide.values().size());
        for (const StandardValue& v : saved.values())
            EXPECT_FALSE(v.notVisibleInNM);
        // The built-in standard itself is untouched.
        EXPECT_TRUE(StandardsManager::standard(QStringLiteral("Varnel Wide Altira")).values().back().notVisibleInNM);
    }
}

// The lower bound itself is excluded: 0.02 passes and 0.01 does not. Text that is empty or not a
// number counts as 0, and the message then shows that 0 instead of the text.
TEST(EditStandardValueDialog, AcceptsValuesFromOneHundredth)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const struct
    {
        const char* text;
        bool accepted;
        float value;
        const char* shown;
    } cases[] = {
        {"250", true, 250.0f, nullptr},     {"1.5", true, 1.5f, nullptr},
        {"0.02", true, 0.02f, nullptr},     {"0.01", false, 0.0f, "0.01"},
        {"0.005", false, 0.0f, "0.005"},    {"abc", false, 0.0f, "0"},
        {"", false, 0.0f, "0"},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        EditStandardValueDialog dialog;
        EXPECT_EQ(dialog.windowTitle(), "Edit");
        // setText() goes past whatever the field checks during typing, so accept() has to judge
        // the text on its own.
        dialog.form()->valueLineEdit->setText(QString::fromUtf8(c.text));
        dialog.form()->textLineEdit->setText(QStringLiteral("Band"));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(dialog.value(), c.value) << c.text;
            EXPECT_EQ(dialog.description(), "Band");
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1) << c.text;
            EXPECT_EQ(dialogs.messages().first().title, "Error");
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("Current standard value [%1] is invalid.").arg(c.shown));
        }
    }

    // editValue gives the entered value back only when accepted.
    QString description = QStringLiteral("Old");
    float value = 5.0f;
    dialogs.work([](QDialog& d) {
        auto& editor = dynamic_cast<EditStandardValueDialog&>(d);
        EXPECT_EQ(editor.form()->valueLineEdit->text(), "5");
        editor.form()->valueLineEdit->setText("7.25");
        editor.form()->textLineEdit->setText("New");
        editor.accept();
        return editor.result();
    });
    // Description and value are passed by reference: they supply the starting contents and receive
    // the result. The second call has no work queued and counts as cancelled, so it returns false
    // and value stays at 7.25.
    EXPECT_TRUE(EditStandardValueDialog::editValue(description, value, nullptr));
    EXPECT_EQ(value, 7.25f);
    EXPECT_EQ(description, "New");
    EXPECT_FALSE(EditStandardValueDialog::editValue(description, value, nullptr));
    EXPECT_EQ(value, 7.25f);

    EditStandardValueDialog shown;
    shown.setValue(250.0f);
    shown.setDescription(QStringLiteral("Myosin"));
    // Called after the setters, so that the widgets show the values before the picture is taken.
    shown.updateFields();
    keepScreenshot(shown, QStringLiteral("edit-standard-value.png"));
}

namespace {

// Types text over a field's contents as a user does and leaves it with Tab.
void typeAndLeave(QLineEdit* field, const QString& text)
{
    // Real key events go through the field's checks letter by letter, and leaving with Tab sets
    // off what happens at the end of editing; setText() does neither. The window has to be active,
    // or the field gets no focus. A failed ASSERT returns from this helper alone, and the calling
    // test goes on.
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus());
}

void pressOk(EditStandardValueDialog& dialog)
{
    // Clicking the button also covers the connection from the button box to the dialog, which a
    // direct call of accept() would miss.
    QPushButton* ok = dialog.form()->buttonBox->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
}

} // namespace

// A kb ladder's values below 1 pass through the value field as they are and
// can be typed; a value below a hundredth is refused in words, not changed.
TEST(EditStandardValueDialog, ValuesBelowOneAreKeptAsTyped)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;

    // Edit on the 0.5 row, only the description changed: the value stays.
    QString description = QStringLiteral("0.5 kb");
    float value = 0.5f;
    dialogs.work([](QDialog& d) {
        auto& editor = dynamic_cast<EditStandardValueDialog&>(d);
        editor.show();
        // The wait comes before the first key, because the focus changes below work only in an
        // active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
        editor.form()->valueLineEdit->setFocus();
        // Enters and leaves the value field without typing. A field that corrects small numbers on
        // leaving, as DoubleValidator turns 0.5 into 1.00 in the last test, would change the text
        // here.
        QTest::keyClick(editor.form()->valueLineEdit, Qt::Key_Tab);
        EXPECT_EQ(editor.form()->valueLineEdit->text(), "0.5");
        typeAndLeave(editor.form()->textLineEdit, QStringLiteral("half"));
        pressOk(editor);
        return editor.result();
    });
    EXPECT_TRUE(EditStandardValueDialog::editValue(description, value, nullptr));
    EXPECT_EQ(value, 0.5f);
    EXPECT_EQ(description, "half");

    const struct
    {
        const char* typed;
        float kept;         // 0: refused
        const char* shown;  // in the refusal
    } cases[] = {
        {"0.25", 0.25f, nullptr},
        {"0.075", 0.075f, nullptr},
        {"1234.567", 1234.567f, nullptr},
        {"0.005", 0.0f, "0.005"},
        {"0", 0.0f, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        EditStandardValueDialog dialog;
        // Starts from 1, so each case has old contents that typing must replace completely.
        dialog.setValue(1.0f);
        dialog.updateFields();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        typeAndLeave(dialog.form()->valueLineEdit, QString::fromLatin1(c.typed));
        // Checked before OK is pressed, so that a change made on leaving the field can be told
        // from one made by accept(). 0.075 and 1234.567 would reveal rounding to two decimals.
        EXPECT_EQ(dialog.form()->valueLineEdit->text(), QString::fromLatin1(c.typed));
        pressOk(dialog);
        if (c.shown) {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("Current standard value [%1] is invalid.").arg(c.shown));
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.value(), c.kept);
            EXPECT_TRUE(dialogs.messages().isEmpty());
        }
    }

    // Shown with every digit it has, so the value field gives back the value kept.
    EditStandardValueDialog shown;
    shown.setValue(1234.567f);
    shown.updateFields();
    // Six significant digits would show 1234.57, and pressing OK would then change a value that
    // nobody edited.
    EXPECT_EQ(shown.form()->valueLineEdit->text(), "1234.567");
}

// On a comma desktop, a value typed in either notation is the value meant:
// "0.005" is never five.
TEST(EditStandardValueDialog, CommaDesktopReadsTypedDecimalsAsMeant)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const QLocale previous;
    // Set before the dialogs are made, since a widget takes over the default locale when it is
    // created. It is process-wide, so it is put back at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct
    {
        const char* text;
        bool accepted;
        float value;
    } cases[] = {
        {"0,05", true, 0.05f},
        {"1.5", true, 1.5f},
        {"0.005", false, 0.0f},
        {"0,005", false, 0.0f},
    };
    // In German notation the point separates groups of digits, so "0.005" could be read as 5 and
    // accepted. It has to be refused as five thousandths, and the message shows it with a comma
    // whichever way it was typed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.clear();
        EditStandardValueDialog dialog;
        dialog.form()->valueLineEdit->setText(QString::fromUtf8(c.text));
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted)
            EXPECT_EQ(dialog.value(), c.value);
        else
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("Current standard value [0,005] is invalid."));
    }
    QLocale::setDefault(previous);
}

// fixup() replaces a number outside the range by the nearer bound, printed with two decimals as
// given to the validator. A number within the range stays as typed, "250" and not "250.00", and
// text that is not a number is left alone.
TEST(DoubleValidator, CorrectsOutOfRangeNumbersToTheNearerBound)
{
    DoubleValidator validator(1.0, 1000000.0, 2);
    const struct
    {
        const char* typed;
        const char* fixed;
    } cases[] = {
        {"0.5", "1.00"}, {"0", "1.00"}, {"-3", "1.00"}, {"2000000", "1000000.00"},
        {"250", "250"},  {"abc", "abc"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.typed);
        validator.fixup(text);
        EXPECT_EQ(text, c.fixed) << c.typed;
    }
    // Confirming an out-of-range value in a line edit corrects it.
    QLineEdit edit;
    // The line edit is the parent of this validator and deletes it, so it must not be created on
    // the stack like the one above.
    edit.setValidator(new DoubleValidator(1.0, 1000000.0, 2, &edit));
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("0.5"));
    // On Return, QLineEdit calls fixup() if the text is not acceptable. 0.5 is below the minimum
    // of 1, so the text becomes the lower bound.
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "1.00");
}
