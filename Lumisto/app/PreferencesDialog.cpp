#include "app/PreferencesDialog.h"

#include "app/PreferencesDialogColors.h"
#include "app/PreferencesDialogProtocol.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/UnsavedSettings.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

PreferencesDialog::PreferencesDialog(ApplicationWindow* applicationWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), mApplicationWindow(applicationWindow)
{
    mProtocolPage = new PreferencesDialogProtocol(applicationWindow, this);
    mColorsPage = new PreferencesDialogColors(applicationWindow, this);
    mTabs = new QTabWidget(this);
    mTabs->addTab(mProtocolPage, tr("Protocol"));
    mTabs->addTab(mColorsPage, tr("Colors"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::onCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTabs);
    layout->addWidget(buttons);
    setWindowTitle(tr("Preferences"));

    const FKSettings settings;
    mProtocolPage->load(settings);
    mColorsPage->load(settings);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::onOk()
{
    {
        // What could not be stored stays in effect for the run, so the open
        // documents keep the colours they show, and the next scan and the
        // next opening of this dialog show them too; the user is told once.
        FKSettings settings;
        mProtocolPage->save(settings);
        mColorsPage->save(settings);
        commitUserChange(settings, this, tr("The preferences"));
    }
    accept();
}

void PreferencesDialog::onCancel()
{
    reject();
}

// Escape and the close button end here as well as Cancel: a colour shown while
// editing must not stay in the documents when it was never stored.
void PreferencesDialog::reject()
{
    if (mColorsPage->hasPreviewed() && mApplicationWindow)
        mApplicationWindow->applyColorSettings(FKSettings().colorSettings());
    QDialog::reject();
}
