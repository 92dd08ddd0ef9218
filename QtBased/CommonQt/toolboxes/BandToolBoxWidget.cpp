#include "toolboxes/BandToolBoxWidget.h"

#include "ui_BandToolBoxWidget.h"

#include "document/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "items/GraphicsLaneFrameItem.h"
#include "settings/ProductName.h"
#include "toolboxes/BandDetectionDialog.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include <QButtonGroup>
#include <QIcon>

namespace {

struct EditingTool
{
    const char* button;
    int mode;
    const char* info;
};

const EditingTool kTools[] = {
    {"adjustButton", 8, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Adjust the boundaries of the band")},
    {"addButton", 9, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Add new band by clicking inside a lane")},
    {"deleteButton", 10, QT_TRANSLATE_NOOP("BandToolBoxWidget", "Delete band by clicking on band")},
};

const EditingTool* toolOf(const QAbstractButton* button)
{
    if (!button)
        return nullptr;
    for (const EditingTool& tool : kTools) {
        if (button->objectName() == QLatin1String(tool.button))
            return &tool;
    }
    return nullptr;
}

} // namespace

BandToolBoxWidget::BandToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent,
                                     Qt::WindowFlags flags)
    : ToolBoxWidget(title, applicationWindow, parent, flags), ui(std::make_unique<Ui::BandToolBoxWidget>())
{
    ui->setupUi(this);
    clearInfo();
    mEditGroup = new QButtonGroup(this);
    mEditGroup->setExclusive(false);
    mEditGroup->addButton(ui->addButton);
    mEditGroup->addButton(ui->adjustButton);
    mEditGroup->addButton(ui->deleteButton);
    ui->addButton->setIcon(QIcon(QStringLiteral(":/commonQt/AddBand.png")));
    ui->adjustButton->setIcon(QIcon(QStringLiteral(":/commonQt/AdjustBand.png")));
    ui->deleteButton->setIcon(QIcon(QStringLiteral(":/commonQt/DeleteBand.png")));
    applyButtonStyle({ui->detectBandsButton, ui->addButton, ui->adjustButton, ui->deleteButton});
}

BandToolBoxWidget::~BandToolBoxWidget() = default;

// ---------------------------------------------------------------- attachment

void BandToolBoxWidget::attach(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    if (manager == mManager)
        return;
    detach();
    mManager = manager;
    if (manager)
        connect(manager, &LaneAndBandManager::laneFrameModified, this, &BandToolBoxWidget::onLaneFrameModified);
}

void BandToolBoxWidget::detach()
{
    if (mManager)
        disconnect(mManager, nullptr, this, nullptr);
    mManager = nullptr;
}

void BandToolBoxWidget::activate()
{
    DocumentWindow* window = activeDocumentWindow();
    if (!window)
        return;
    attach(window);
    updateButtons(window);
}

void BandToolBoxWidget::deactivate()
{
    releaseTool();
    detach();
}

void BandToolBoxWidget::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (previous) {
        detach();
        setLaneFrameToolMode(0, previous);
    }
    if (current)
        attach(current);
    else
        detach();
    if (QAbstractButton* checked = checkedButton())
        checked->setChecked(false);
    if (current)
        setLaneFrameToolMode(0, current);
    clearInfo();
    if (current)
        updateButtons(current);
}

// ---------------------------------------------------------------- buttons

void BandToolBoxWidget::clearInfo()
{
    ui->infoLabel->clear();
    ui->iconLabel->hide();
}

QString BandToolBoxWidget::infoText() const
{
    return ui->infoLabel->text();
}

bool BandToolBoxWidget::isInfoIconShown() const
{
    return !ui->iconLabel->isHidden();
}

int BandToolBoxWidget::toolModeOf(QAbstractButton* button) const
{
    const EditingTool* tool = toolOf(button);
    return tool ? tool->mode : -1;
}

QString BandToolBoxWidget::infoTextOf(QAbstractButton* button) const
{
    const EditingTool* tool = toolOf(button);
    return tool ? tr(tool->info) : QString();
}

QAbstractButton* BandToolBoxWidget::checkedButton() const
{
    for (QAbstractButton* button : mEditGroup->buttons()) {
        if (button->isChecked())
            return button;
    }
    return nullptr;
}

void BandToolBoxWidget::uncheckOtherButtons(QAbstractButton* button)
{
    for (QAbstractButton* other : mEditGroup->buttons()) {
        if (other != button)
            other->setChecked(false);
    }
    clearInfo();
}

void BandToolBoxWidget::releaseTool()
{
    uncheckOtherButtons(nullptr);
    setLaneFrameToolMode(0);
}

void BandToolBoxWidget::editingButtonClicked(QAbstractButton* button)
{
    uncheckOtherButtons(button);
    if (!button->isChecked()) {
        setLaneFrameToolMode(0);
        return;
    }
    setLaneFrameToolMode(toolModeOf(button));
    ui->infoLabel->setText(infoTextOf(button));
    ui->iconLabel->show();
    showLanesAndBands(activeDocumentWindow());
}

void BandToolBoxWidget::on_adjustButton_clicked()
{
    editingButtonClicked(ui->adjustButton);
}

void BandToolBoxWidget::on_addButton_clicked()
{
    editingButtonClicked(ui->addButton);
}

void BandToolBoxWidget::on_deleteButton_clicked()
{
    editingButtonClicked(ui->deleteButton);
}

void BandToolBoxWidget::updateButtons(DocumentWindow* window)
{
    ScanDataItem* document = documentOf(window);
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    const bool hasFrame = manager && manager->laneFrameCount() != 0;
    const bool hasBands = hasFrame && manager->laneFrame(0)->hasBands();
    ui->addButton->setEnabled(hasFrame);
    ui->adjustButton->setEnabled(hasBands);
    ui->deleteButton->setEnabled(hasBands);
    if (!hasBands) {
        ui->deleteButton->setChecked(false);
        editingButtonClicked(ui->deleteButton);
        ui->adjustButton->setChecked(false);
        editingButtonClicked(ui->adjustButton);
    }
    showLanesAndBands(window);
}

// ---------------------------------------------------------------- detection

void BandToolBoxWidget::on_detectBandsButton_clicked()
{
    releaseTool();
    DocumentWindow* window = activeDocumentWindow();
    ScanDataItem* document = documentOf(window);
    if (!document)
        return;
    if (!laneFrameItem(window)) {
        if (Dialogs::question(this, tr("Detect Lanes?"),
                              tr("The selected tools require detected lanes on the image.\n\n"
                                 "Do you want to automatically detect the lanes?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
            != QMessageBox::Yes)
            return;
        QString error;
        int32_t id = -1;
        {
            ProgressDialog progress(this);
            progress.setText(tr("Detecting Lanes...").toStdWString());
            progress.start();
            id = document->laneAndBandController()->detectLanes(error, &progress);
            progress.finish();
        }
        if (id == -1) {
            Dialogs::warning(this, productName(), error, QMessageBox::Ok);
            return;
        }
    }
    // The window may have gone while the progress dialog let events through.
    if (window != activeDocumentWindow())
        return;
    GraphicsLaneFrameItem* item = laneFrameItem(window);
    if (!item)
        return;
    BandDetectionDialog dialog(document, item->laneFrame().id(), this);
    Dialogs::exec(dialog);
}

void BandToolBoxWidget::onLaneFrameModified(int)
{
    updateButtons(activeDocumentWindow());
}
