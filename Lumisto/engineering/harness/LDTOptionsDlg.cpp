/*
 * Picks and checks the root folder. The constructor fills the field from FKSettings; browsing
 * replaces the path, hands it to FKSettings at once, before the dialog is accepted, and then shows
 * whether the folder passes the database check. Accepting takes whatever text the field holds.
 */
#include "harness/LDTOptionsDlg.h"

#include "harness/ImageDatabase.h"

#include "ui_LDTOptionsDlg.h"

#include "settings/FKSettings.h"
#include "saving/PathAnswers.h"
#include "settings/DataFolders.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>

LDTOptionsDlg::LDTOptionsDlg(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::LDTOptionsDlg>())
{
    ui->setupUi(this);
    ui->noDbErrorLabel->setText(QString());
    mRootPath = FKSettings().ldtImageRootPath();
    ui->rootPathLineEdit->setText(mRootPath);
}

LDTOptionsDlg::~LDTOptionsDlg() = default;

void LDTOptionsDlg::on_browseRootToolButton_clicked()
{
    // The root has no stored setting: the chooser starts in the folder the
    // program was started in while it answers, else in the program's own.
    const QString start = PathAnswers::shared().firstAnsweringFolder({{startFolder(), {}}, {QDir::homePath(), {}}});
    const QString folder = Dialogs::getExistingDirectory(this, QStringLiteral("Root image directory"), start);
    if (folder.isEmpty())
        return;
    mRootPath = folder;
    ui->rootPathLineEdit->setText(folder);
    FKSettings().setLdtImageRootPath(folder);
    ui->noDbErrorLabel->setText(hasValidDatabase() ? QString()
                                                   : QStringLiteral("No database or incorrect database in directory"));
}

bool LDTOptionsDlg::hasValidDatabase() const
{
    if (mRootPath.isEmpty())
        return false;
    // An empty root or a missing file answers false here, before a connection is opened.
    if (!QFileInfo(QDir(mRootPath).filePath(ImageDatabase::kFileName)).isFile())
        return false;
    // A connection of its own: the controller's stays open.
    const ImageDatabase database(mRootPath);
    const QStringList tables = database.tables();
    // Additional tables do no harm, but a table whose name differs only in letter case counts as
    // absent.
    for (const QString& name : ImageDatabase::tableNames()) {
        if (!tables.contains(name, Qt::CaseSensitive))
            return false;
    }
    return true;
}

void LDTOptionsDlg::accept()
{
    // A path typed by hand reaches mRootPath only after the base class has emitted its signals.
    // Callers therefore read rootPath() once exec has returned; a slot on accepted() would still
    // get the former path.
    QDialog::accept();
    mRootPath = ui->rootPathLineEdit->text();
}
