/*
 * Keeps the standards in a source model and shows them through a filtering proxy, so a picked row
 * is a proxy row that has to be mapped back to its name item. Edit, copy, rename and delete start
 * from the selected name, and a change is followed by rebuilding the whole table and selecting a
 * row again. Loading and name checks use static StandardsManager functions, while copy, rename and
 * delete write or remove files through the object that standardsManager() returns. Each selection
 * change decides which buttons are enabled.
 */
#include "toolboxes/ManageStandardsDialog.h"

#include "toolboxes/StandardSave.h"
#include "ui_ManageStandardsDialog.h"

#include "document/StandardsManager.h"
#include "model/Standard.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "system/Exception.h"
#include "toolboxes/EditStandardDialog.h"
#include "toolboxes/RenameDialog.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <exception>

using OstrelNative::Standard;

namespace {

// A file name holds at most 255 characters, ".std" included.
constexpr int kMaxStandardNameLength = 251;

// The values are entry positions in showComboBox, so they must match the order in which the
// constructor adds the entries.
enum ShowEntry { ShowAll = 0, ShowProtein = 1, ShowDna = 2 };

} // namespace

ManageStandardsDialog::ManageStandardsDialog(ApplicationWindow* applicationWindow, ProtocolSettings* settings,
                                             QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::ManageStandardsDialog>()), mApplicationWindow(applicationWindow)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->setupUi(this);

    mModel = new QStandardItemModel(0, 2, this);
    mProxy = new QSortFilterProxyModel(this);
    mProxy->setSourceModel(mModel);
    mProxy->setFilterKeyColumn(1);
    mProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->treeView->setModel(mProxy);
    ui->treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    {
        // setupUi has already connected the combo's slot by name, and adding the first entry makes
        // it current. The signal is held back so that the slot does not run before the starting
        // filter is chosen.
        const QSignalBlocker blocker(ui->showComboBox);
        ui->showComboBox->addItem(tr("All Standards"));
        ui->showComboBox->addItem(tr("Protein"));
        ui->showComboBox->addItem(tr("DNA"));
    }

    // Imager type 1 starts with proteins. Types 2 to 4 follow the application's sample category:
    // type 3 with category 2 gives entry 2, DNA. A missing application counts as category 0 and
    // shows everything, as do other imager types.
    if (settings) {
        int entry = ShowAll;
        if (settings->imagerType() == 1) {
            entry = ShowProtein;
        } else if (settings->imagerType() >= 2 && settings->imagerType() <= 4) {
            const int category = settings->application() ? Application::sampleCategory(settings->application()->id())
                                                         : 0;
            entry = category == 1 ? ShowProtein : category == 2 ? ShowDna : ShowAll;
        }
        // A combo emits nothing when set to the entry it already has, as with ShowAll at index 0,
        // so the slot is then called directly.
        if (ui->showComboBox->currentIndex() == entry)
            on_showComboBox_currentIndexChanged(entry);
        else
            ui->showComboBox->setCurrentIndex(entry);
    }
    // setModel gave the view a new selection model, so this connection has to come after it. The
    // refresh that follows sets the first button states.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ManageStandardsDialog::selectionChanged);
    refreshStandards();
}

ManageStandardsDialog::~ManageStandardsDialog() = default;

// Prefers the window's manager. Without one, a private manager is created on first need and kept
// as long as the dialog lives, so callers must not delete the result.
StandardsManager* ManageStandardsDialog::standardsManager()
{
    if (mApplicationWindow && mApplicationWindow->standardsManager())
        return mApplicationWindow->standardsManager();
    if (!mOwnManager)
        mOwnManager = std::make_unique<StandardsManager>();
    return mOwnManager.get();
}

// ---------------------------------------------------------------- list and selection

void ManageStandardsDialog::refreshStandards()
{
    // The name is read before the rows go, because clearing the model deletes the items and
    // empties the selection.
    const QString remembered = selectedStandardName();
    {
        const QSignalBlocker blocker(ui->treeView);
        // Selection signals stay quiet while the rows are replaced; selectStandard below brings
        // the buttons up to date.
        const QSignalBlocker selectionBlocker(ui->treeView->selectionModel());
        mModel->clear();
        // clear() also drops the columns and their headers, so both are set again on each refresh.
        mModel->setColumnCount(2);
        mModel->setHorizontalHeaderLabels({tr("Name"), tr("Type")});
        int builtIn = 0;
        // The first builtIn entries are taken as the built-in ones: with a count of 5, indexes 0
        // to 4 are coloured and marked.
        const std::vector<Standard> standards = StandardsManager::allStandards(&builtIn);
        for (int i = 0; i < int(standards.size()); ++i) {
            const Standard& standard = standards[std::size_t(i)];
            auto* name = new QStandardItem(QString::fromStdWString(standard.name()));
            // The filter matches this text, so it must use the same translated words as
            // on_showComboBox_currentIndexChanged. A standard of neither type gets an empty text
            // and shows only under All Standards.
            const QString type = standard.type == Standard::ProteinStandard       ? tr("Protein")
                                 : standard.type == Standard::NucleicAcidStandard ? tr("DNA")
                                                                                  : QString();
            auto* kind = new QStandardItem(type);
            for (QStandardItem* item : {name, kind}) {
                item->setEditable(false);
                if (i < builtIn) {
                    item->setForeground(QBrush(Qt::red));
                    item->setData(BuiltInMark, BuiltInRole);
                }
            }
            mModel->appendRow({name, kind});
        }
    }
    on_showComboBox_currentIndexChanged(ui->showComboBox->currentIndex());
    selectStandard(remembered);
    ui->treeView->resizeColumnToContents(0);
    ui->treeView->resizeColumnToContents(1);
    ui->treeView->setFocus();
}

// Searches only rows that pass the filter and falls back to the first of them, so a hidden or
// vanished name still leaves a row selected unless the list is empty. Names are compared exactly,
// case included.
void ManageStandardsDialog::selectStandard(const QString& name)
{
    QItemSelectionModel* selection = ui->treeView->selectionModel();
    {
        // The Select flag used below adds to a selection instead of replacing it, so the old row
        // is cleared first, without a signal for the passing empty state.
        const QSignalBlocker blocker(selection);
        selection->clearSelection();
    }
    QModelIndex target;
    for (int row = 0; row < mProxy->rowCount(); ++row) {
        const QModelIndex index = mProxy->index(row, 0);
        if (index.data().toString() == name) {
            target = index;
            break;
        }
    }
    if (!target.isValid() && mProxy->rowCount() > 0)
        target = mProxy->index(0, 0);
    if (!target.isValid()) {
        // Nothing to select: the buttons still follow the empty selection.
        selectionChanged(QItemSelection(), QItemSelection());
        return;
    }
    selection->setCurrentIndex(target, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui->treeView->scrollTo(target);
}

// The view's indexes belong to the proxy and must be mapped before the source model can find the
// item. The pointer is good only until the next refreshStandards, which deletes the items.
QStandardItem* ManageStandardsDialog::selectedStandardItem() const
{
    const QModelIndexList rows = ui->treeView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return nullptr;
    return mModel->itemFromIndex(mProxy->mapToSource(rows.first()));
}

QString ManageStandardsDialog::selectedStandardName() const
{
    const QStandardItem* item = selectedStandardItem();
    return item ? item->text() : QString();
}

QStringList ManageStandardsDialog::visibleStandardNames() const
{
    QStringList names;
    for (int row = 0; row < mProxy->rowCount(); ++row)
        names << mProxy->index(row, 0).data().toString();
    return names;
}

// An empty filter lets every row through. If the new filter hides the selected row, the selection
// becomes empty and the first visible row takes its place; a row that stays visible stays
// selected.
void ManageStandardsDialog::on_showComboBox_currentIndexChanged(int index)
{
    const QString filter = index == ShowAll ? QString() : index == ShowProtein ? tr("Protein") : tr("DNA");
    mProxy->setFilterFixedString(filter);
    if (!ui->treeView->selectionModel()->hasSelection() && mProxy->rowCount() > 0) {
        ui->treeView->selectionModel()->setCurrentIndex(mProxy->index(0, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ui->treeView->setFocus();
}

// Reads the selection itself and ignores the arguments, so selectStandard can call it with empty
// ones. With no row selected the buttons become enabled, and the command slots check for a row
// themselves. Copy is left out because built-in standards may be copied.
void ManageStandardsDialog::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    const QStandardItem* item = selectedStandardItem();
    const bool builtIn = item && item->data(BuiltInRole).toInt() == BuiltInMark;
    ui->editButton->setEnabled(!builtIn);
    ui->deleteButton->setEnabled(!builtIn);
    ui->renameButton->setEnabled(!builtIn);
}

// ---------------------------------------------------------------- commands

void ManageStandardsDialog::on_newButton_clicked()
{
    EditStandardDialog editor(mApplicationWindow, this);
    if (Dialogs::exec(editor) != QDialog::Accepted)
        return;
    refreshStandards();
    selectStandard(QString::fromStdWString(editor.standard().name()));
}

void ManageStandardsDialog::on_editButton_clicked()
{
    const QString name = selectedStandardName();
    if (!selectedStandardItem())
        return;
    EditStandardDialog editor(mApplicationWindow, this);
    editor.setStandard(StandardsManager::standard(name));
    Dialogs::exec(editor);
    // The list is rebuilt whatever the editor returned, whereas cancelling a new standard leaves
    // it untouched.
    refreshStandards();
    selectStandard(name);
    ui->treeView->setFocus();
}

void ManageStandardsDialog::on_copyButton_clicked()
{
    if (!selectedStandardItem())
        return;
    const QString sourceName = selectedStandardName();
    Standard copy = StandardsManager::standard(sourceName);

    QString name;
    // Tries "Copy of X", then "Copy (1) of X", "Copy (2) of X" and so on, until neither a user
    // file nor a built-in standard has the name.
    for (int n = 0;; ++n) {
        name = n == 0 ? tr("Copy of %1").arg(sourceName) : tr("Copy (%1) of %2").arg(n).arg(sourceName);
        if (!StandardsManager::standardFileExists(name) && !StandardsManager::isBuiltInStandard(name))
            break;
    }
    // The prefix counts too: "Copy of " adds 8 characters, so a source name of 243 just fits and
    // one of 244 gives 252 and is refused.
    if (name.size() > kMaxStandardNameLength) {
        Dialogs::warning(this, tr("Error"),
                         tr("Unable to save standard '%1'.\n\nFile name is too long").arg(sourceName),
                         QMessageBox::Ok);
        return;
    }
    copy.setName(name.toStdWString());
    if (!saveStandardOrWarn(this, *standardsManager(), copy))
        return;
    refreshStandards();
    selectStandard(name);
}

void ManageStandardsDialog::on_deleteButton_clicked()
{
    if (!selectedStandardItem())
        return;
    const QString name = selectedStandardName();
    if (Dialogs::question(this, tr("Confirm"), tr("Delete selected standard?"), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    standardsManager()->removeStandardFile(name);
    // Once the name is gone from the list, the refresh selects the first visible row.
    refreshStandards();
}

void ManageStandardsDialog::on_renameButton_clicked()
{
    if (!selectedStandardItem())
        return;
    const QString oldName = selectedStandardName();
    RenameDialog rename(oldName, this);
    if (Dialogs::exec(rename) != QDialog::Accepted)
        return;
    const QString newName = rename.newName();
    // An unchanged name must stop here, since the removal at the end would delete the file just
    // saved under it.
    if (newName.isEmpty() || newName == oldName)
        return;
    Standard standard = StandardsManager::standard(oldName);
    standard.setName(newName.toStdWString());
    try {
        // The old file goes only once the new one is safely written.
        standardsManager()->saveStandard(standard);
    } catch (const OstrelNative::Exception& e) {
        // Passing both texts to one arg() call keeps a "%2" inside the new name from being
        // replaced. Returning here leaves the old file and the list as they were.
        Dialogs::warning(this, tr("Error"), tr("Unable to rename standard '%1'.\n%2").arg(newName, e.message()),
                         QMessageBox::Ok);
        return;
    } catch (const std::exception&) {
        Dialogs::warning(this, tr("Error"), tr("Unable to rename standard '%1'.").arg(newName), QMessageBox::Ok);
        return;
    }
    standardsManager()->removeStandardFile(oldName);
    refreshStandards();
    selectStandard(newName);
}

void ManageStandardsDialog::on_okButton_clicked()
{
    accept();
}

void ManageStandardsDialog::on_treeView_doubleClicked(const QModelIndex&)
{
    accept();
}
