/*
 * Keeps three combo boxes and a custom tag list in step with one tag set, which callers read with
 * tagSet() and replace with updateTagSelections(). init() must come first, as it sets the mode and
 * database that reloadTags() fills the boxes from. Each box entry carries its tag's id as item
 * data, while mCustomTags holds the real custom selection and the line edit only displays it.
 * tagsChanged() carries no data, so a listener reads the new state through tagSet().
 */
#include "harness/TagEditorWidget.h"

#include "harness/ImageDatabase.h"
#include "harness/NewStringDialog.h"
#include "harness/TagSelectorDialog.h"

#include "ui_TagEditorWidget.h"

#include "widgets/Dialogs.h"

#include <QHash>
#include <QSignalBlocker>

TagEditorWidget::TagEditorWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), ui(std::make_unique<Ui::TagEditorWidget>())
{
    ui->setupUi(this);
}

TagEditorWidget::~TagEditorWidget() = default;

void TagEditorWidget::init(int mode, ImageDatabase* database)
{
    mMode = mode;
    mDatabase = database;
    reloadTags();
    // The dialogs' forms ask for a fixed least height; never less than the panel needs.
    setMinimumHeight(qMax(minimumHeight(), layout()->minimumSize().height()));
}

// Refills all three boxes and restores each selection by name. Signals are blocked throughout, so
// a reload emits no tagsChanged().
void TagEditorWidget::reloadTags()
{
    QComboBox* boxes[] = {ui->imagersComboBox, ui->stainComboBox, ui->qualityComboBox};
    const QSignalBlocker imagerBlocker(ui->imagersComboBox);
    const QSignalBlocker stainBlocker(ui->stainComboBox);
    const QSignalBlocker qualityBlocker(ui->qualityComboBox);
    QStringList shown;
    for (QComboBox* box : boxes) {
        shown << box->currentText();
        box->clear();
    }
    const bool test = mMode == TestSelection;
    if (test) {
        // TagSet reads the id -1 as any tag of that kind. Adding these entries first also makes
        // them the fallback at index 0.
        ui->imagersComboBox->addItem(QStringLiteral("Any Imager"), -1);
        ui->stainComboBox->addItem(QStringLiteral("Any Stain"), -1);
        ui->qualityComboBox->addItem(QStringLiteral("Any Quality"), -1);
    }
    if (mDatabase) {
        for (const ImagerTag& tag : mDatabase->imagerTags())
            ui->imagersComboBox->addItem(tag.name(), tag.id());
        for (const StainTag& tag : mDatabase->stainTags())
            ui->stainComboBox->addItem(tag.name(), tag.id());
        for (const QualityTag& tag : mDatabase->qualityTags()) {
            // A test never selects images of unknown quality.
            if (test && tag.quality() == -1)
                continue;
            ui->qualityComboBox->addItem(tag.name(), tag.id());
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int index = boxes[i]->findText(shown.at(i), Qt::MatchExactly | Qt::MatchCaseSensitive);
        // findText() gives -1 for a name that is gone, which becomes the first entry; an empty box
        // stays without a selection.
        boxes[i]->setCurrentIndex(index > 0 ? index : 0);
    }
}

TagSet TagEditorWidget::tagSet() const
{
    // An empty box has no current data, so its tag gets id 0 and an empty name.
    const ImagerTag imager(ui->imagersComboBox->currentData().toInt(), ui->imagersComboBox->currentText());
    const StainTag stain(ui->stainComboBox->currentData().toInt(), ui->stainComboBox->currentText());
    const QualityTag quality(ui->qualityComboBox->currentData().toInt(), 0);
    return TagSet(imager, stain, quality, mCustomTags);
}

void TagEditorWidget::selectId(QComboBox* box, int id)
{
    // An id the box does not list, such as an unknown quality in test mode, leaves the selection
    // as it was.
    const int index = box->findData(id);
    if (index >= 0)
        box->setCurrentIndex(index);
}

void TagEditorWidget::updateTagSelections(const TagSet& tags)
{
    // Each box that moves emits tagsChanged() through its slot; replacing the custom tags emits
    // nothing.
    selectId(ui->imagersComboBox, tags.imagerTag().id());
    selectId(ui->stainComboBox, tags.stainTag().id());
    selectId(ui->qualityComboBox, tags.qualityTag().id());
    mCustomTags = tags.customTags();
    showCustomTags();
}

void TagEditorWidget::showCustomTags()
{
    QStringList names;
    for (const CustomTag& tag : mCustomTags)
        names << tag.name();
    ui->customTagsLineEdit->clear();
    ui->customTagsLineEdit->setText(names.join(QStringLiteral(", ")));
}

void TagEditorWidget::on_imagersComboBox_currentIndexChanged(int)
{
    emit tagsChanged();
}

void TagEditorWidget::on_stainComboBox_currentIndexChanged(int)
{
    emit tagsChanged();
}

void TagEditorWidget::on_qualityComboBox_currentIndexChanged(int)
{
    emit tagsChanged();
}

void TagEditorWidget::on_addImagerToolButton_clicked()
{
    if (!mDatabase)
        return;
    QStringList names;
    for (const ImagerTag& tag : mDatabase->imagerTags())
        names << tag.name();
    NewStringDialog dialog(QStringLiteral("Imager"), names, parentWidget());
    if (Dialogs::exec(dialog) == QDialog::Accepted)
        mDatabase->addImagerTag(ImagerTag(0, dialog.text()));
    // Runs after a cancel too. A new imager is listed, but an existing choice stays selected.
    reloadTags();
}

void TagEditorWidget::on_addStainToolButton_clicked()
{
    if (!mDatabase)
        return;
    QStringList names;
    for (const StainTag& tag : mDatabase->stainTags())
        names << tag.name();
    NewStringDialog dialog(QStringLiteral("Stain"), names, parentWidget());
    if (Dialogs::exec(dialog) == QDialog::Accepted)
        mDatabase->addStainTag(StainTag(0, dialog.text()));
    reloadTags();
}

void TagEditorWidget::on_editTagsPushButton_clicked()
{
    if (!mDatabase)
        return;
    TagSelectorDialog dialog(this);
    dialog.setTags(mDatabase->customTags(), mCustomTags);
    // The dialog stores nothing itself, so a cancel leaves the database and mCustomTags as they
    // were.
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return;
    // New tags leave the dialog with id 0, so the ids given by the database are looked up by name:
    // if "blot" is stored as 7, the selected "blot" with id 0 becomes CustomTag(7, "blot"). A new
    // tag that was moved back to the available list is stored as well, but not assigned.
    QHash<QString, CustomTag> stored;
    for (const CustomTag& tag : dialog.newTags()) {
        const int id = mDatabase->addCustomTag(tag);
        stored.insert(tag.name(), CustomTag(id, tag.name()));
    }
    mCustomTags.clear();
    for (const CustomTag& tag : dialog.selectedTags())
        mCustomTags.append(tag.id() == 0 && stored.contains(tag.name()) ? stored.value(tag.name()) : tag);
    showCustomTags();
    emit tagsChanged();
}
