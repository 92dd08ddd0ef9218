#include "harness/LDTOptionsDlg.h"

#include "harness/ImageDatabase.h"

#include "ui_LDTOptionsDlg.h"

#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>

LDTOptionsDlg::LDTOptionsDlg(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::LDTOptionsDlg>())
{
    ui->setupUi(this);
    ui->noDbErrorLabel->setText(QString());
    mRootPath = FKSettings().ldtImageRootPath();
    mStoredPath = mRootPath;
    ui->rootPathLineEdit->setText(mRootPath);
}

LDTOptionsDlg::~LDTOptionsDlg() = default;

void LDTOptionsDlg::on_browseRootToolButton_clicked()
{
    const QString folder =
        Dialogs::getExistingDirectory(this, QStringLiteral("Root image directory"),
                                      nearestExistingDir(ldtImageRootFolder()));
    if (folder.isEmpty())
        return;
    mRootPath = folder;
    ui->rootPathLineEdit->setText(folder);
    FKSettings().setLdtImageRootPath(folder);
    mStoredPath = folder;
    ui->noDbErrorLabel->setText(hasValidDatabase() ? QString()
                                                   : QStringLiteral("No database or incorrect database in directory"));
}

bool LDTOptionsDlg::hasValidDatabase() const
{
    if (mRootPath.isEmpty())
        return false;
    if (!QFileInfo(QDir(mRootPath).filePath(ImageDatabase::kFileName)).isFile())
        return false;
    // A connection of its own: the controller's stays open.
    const ImageDatabase database(mRootPath);
    const QStringList tables = database.tables();
    for (const QString& name : ImageDatabase::tableNames()) {
        if (!tables.contains(name, Qt::CaseSensitive))
            return false;
    }
    return true;
}

void LDTOptionsDlg::accept()
{
    QDialog::accept();
    mRootPath = ui->rootPathLineEdit->text();
    // A folder typed by hand is the root from now on as well.
    if (mRootPath != mStoredPath)
        FKSettings().setLdtImageRootPath(mRootPath);
}
