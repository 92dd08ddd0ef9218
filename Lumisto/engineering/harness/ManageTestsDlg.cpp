/*
 * Links a combo box of stored tests to a tag editor. Choosing a test sends its tags to the editor,
 * and each change there recounts the matching images. Add and Apply store the editor's present
 * tags, then reload the list and select by name. The list mTests and the combo box are filled
 * together in the same order, so one index serves both.
 */
#include "harness/ManageTestsDlg.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"
#include "harness/NewStringDialog.h"

#include "ui_ManageTestsDlg.h"

#include "widgets/Dialogs.h"

#include <QSignalBlocker>

ManageTestsDlg::ManageTestsDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent,
                               Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::ManageTestsDlg>()), mMainWindow(mainWindow),
      mController(controller), mDatabase(controller->database())
{
    ui->setupUi(this);
    ui->tagEditorWidget->init(1, mDatabase);
    connect(ui->testsComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ManageTestsDlg::selectedTestChanged);
    connect(this, &ManageTestsDlg::testSelectedWithTags, ui->tagEditorWidget, &TagEditorWidget::updateTagSelections);
    connect(ui->tagEditorWidget, &TagEditorWidget::tagsChanged, this, &ManageTestsDlg::onTagsChanged);
    reloadAndSelectTest(QString());
    // The reload above leaves the combo box at index 0 without a change signal, so the first
    // test's tags are sent by hand.
    if (!mTests.isEmpty())
        emit testSelectedWithTags(mTests.first().tags());
    // Without a test there is nothing to apply the selection to.
    ui->applyPushButton->setEnabled(!mTests.isEmpty());
}

ManageTestsDlg::~ManageTestsDlg() = default;

void ManageTestsDlg::updateImageCount()
{
    ui->totalSelectedImagesLineEdit->setText(
        QString::number(mDatabase->countImagesWithTags(ui->tagEditorWidget->tagSet())));
}

void ManageTestsDlg::selectedTestChanged(int index)
{
    // The index is -1 when there are no tests. The tags go out first because the count below is
    // taken from the editor's selection.
    if (index >= 0 && index < mTests.size())
        emit testSelectedWithTags(mTests.at(index).tags());
    updateImageCount();
}

void ManageTestsDlg::onTagsChanged()
{
    updateImageCount();
}

void ManageTestsDlg::reloadTests()
{
    // Filling an empty combo box makes its first entry current; the blocker keeps that from
    // sending tags to the editor.
    const QSignalBlocker blocker(ui->testsComboBox);
    ui->testsComboBox->clear();
    mTests = mDatabase->tests();
    for (const TestItem& test : mTests)
        ui->testsComboBox->addItem(test.name());
}

void ManageTestsDlg::reloadAndSelectTest(const QString& name)
{
    // Read before the reload empties the combo box.
    const QString remembered = ui->testsComboBox->currentText();
    reloadTests();
    const int index =
        ui->testsComboBox->findText(name.isEmpty() ? remembered : name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown name gives -1 and falls back to the first test. After the reload the index is
    // already 0, so of tests A, B and C, choosing C (2) signals a change and sends its tags, while
    // choosing A signals nothing and leaves the editor as it is.
    ui->testsComboBox->setCurrentIndex(index > 0 ? index : 0);
    updateImageCount();
    ui->applyPushButton->setEnabled(!mTests.isEmpty());
}

void ManageTestsDlg::on_addTestToolButton_clicked()
{
    QStringList names;
    for (const TestItem& test : mTests)
        names << test.name();
    NewStringDialog dialog(QStringLiteral("Test"), names, this);
    QString name;
    if (Dialogs::exec(dialog) == QDialog::Accepted) {
        name = dialog.text();
        mDatabase->addTest(TestItem(0, ui->tagEditorWidget->tagSet(), name));
    }
    // After a cancel the name is empty, which keeps the current test selected.
    reloadAndSelectTest(name);
}

void ManageTestsDlg::on_applyPushButton_clicked()
{
    const int index = ui->testsComboBox->currentIndex();
    if (index < 0 || index >= mTests.size())
        return;
    // This reference points into mTests and ends with the reload below, so the update has to come
    // first.
    const TestItem& test = mTests.at(index);
    mDatabase->updateTest(TestItem(test.id(), ui->tagEditorWidget->tagSet(), test.name()));
    reloadAndSelectTest(QString());
}

void ManageTestsDlg::closeViewedImages()
{
    for (const ImageItem& image : mViewedImages)
        mController->closeImage(image);
}

void ManageTestsDlg::on_viewTestImagesPushButton_clicked()
{
    // The former images are closed while their list still exists; the next line replaces it.
    closeViewedImages();
    mViewedImages = mDatabase->imagesWithTags(ui->tagEditorWidget->tagSet());
    for (const ImageItem& image : mViewedImages)
        mController->openImage(image);
}

void ManageTestsDlg::done(int result)
{
    // Accepting, rejecting and closing the window all come through here, so the viewed images are
    // closed in each case.
    closeViewedImages();
    QDialog::done(result);
}
