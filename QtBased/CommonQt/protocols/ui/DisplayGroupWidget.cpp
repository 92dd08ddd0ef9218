/*
 * Connects the saturation box and the colour list to the protocol settings, which keep the
 * colormap by name rather than by position. setSettings must come first, since filling, showing
 * and the slots use the settings without a null check. fillColors leaves the settings untouched
 * and returns a position that can be passed to selectColorPosition.
 */
#include "protocols/ui/DisplayGroupWidget.h"

#include "ui_DisplayGroupWidget.h"

#include "image/ImageColormap.h"
#include "protocols/ProtocolSettings.h"

namespace {
QString colormapName(int position)
{
    // The id comes along with the name and is not used here.
    std::string name;
    int id = 0;
    OstrelNative::standardColormapName(position, name, id);
    return QString::fromStdString(name);
}
}

DisplayGroupWidget::DisplayGroupWidget(QWidget* parent)
    : QGroupBox(parent), ui(std::make_unique<Ui::DisplayGroupWidget>())
{
    ui->setupUi(this);
}

DisplayGroupWidget::~DisplayGroupWidget() = default;

void DisplayGroupWidget::setSettings(ProtocolSettings* settings)
{
    mSettings = settings;
}

int DisplayGroupWidget::fillColors()
{
    // Clearing the list and adding its first entry both change the current index. Unblocked, the
    // slot would write an empty name and then the first colormap's name into the settings, before
    // the loop has compared the stored one.
    const QSignalBlocker blocker(ui->colorComboBox);
    ui->colorComboBox->clear();
    int remembered = 0;
    const int count = OstrelNative::standardColormapCount();
    for (int position = 0; position < count; ++position) {
        const QString name = colormapName(position);
        ui->colorComboBox->addItem(name);
        // If two colormaps had the same name, the later position would be returned.
        if (name == mSettings->colorString())
            remembered = position;
    }
    return remembered;
}

void DisplayGroupWidget::selectColorPosition(int position)
{
    // Qt signals only a real change of index, so choosing the current position writes nothing.
    ui->colorComboBox->setCurrentIndex(position);
}

void DisplayGroupWidget::selectColormapName(const QString& name)
{
    const int index = ui->colorComboBox->findText(name);
    // An unknown name gives -1, which would clear the selection if passed on.
    if (index >= 0)
        ui->colorComboBox->setCurrentIndex(index);
}

void DisplayGroupWidget::showSaturation()
{
    ui->satCheckBox->setChecked(mSettings->showSaturatedPixels());
}

void DisplayGroupWidget::on_satCheckBox_stateChanged(int)
{
    mSettings->setShowSaturatedPixels(ui->satCheckBox->isChecked());
}

void DisplayGroupWidget::on_colorComboBox_currentIndexChanged(const QString& text)
{
    mSettings->setColorString(text);
}

QString DisplayGroupWidget::summaryText(const ProtocolSettings& settings)
{
    QString text = tr("Highlight saturated pixels = ");
    text += settings.showSaturatedPixels() ? tr("ON\n") : tr("OFF\n");
    // No stored colour is reported as the first colormap, matching the 0 that fillColors returns.
    // A stored name is shown as it stands, even if no colormap has it.
    const QString color = settings.colorString().isEmpty() ? colormapName(0) : settings.colorString();
    text += tr("Color = %1").arg(color);
    return text;
}
