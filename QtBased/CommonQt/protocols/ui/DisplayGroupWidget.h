// The "Display Options" group shared by the imaging pages of every imager:
// whether saturated pixels are highlighted and the colormap of the result
// image. Every choice is written into the protocol record at once.
#pragma once

#include <QGroupBox>

#include <memory>

class ProtocolSettings;

namespace Ui {
class DisplayGroupWidget;
}

class DisplayGroupWidget : public QGroupBox
{
    Q_OBJECT

public:
    explicit DisplayGroupWidget(QWidget* parent = nullptr);
    ~DisplayGroupWidget() override;

    // The record is not owned and must outlive the group.
    void setSettings(ProtocolSettings* settings);
    // Fills the colour list with the standard colormaps, without a signal, and
    // answers the position of the record's colour (0 when it names none).
    int fillColors();
    // Selects a position with signals, so the record takes its name.
    void selectColorPosition(int position);
    // Selects the first entry of that name with signals; nothing when none.
    void selectColormapName(const QString& name);
    void showSaturation();

    Ui::DisplayGroupWidget* form() const { return ui.get(); }

    // "Highlight saturated pixels = …\nColor = …" for the summary page.
    static QString summaryText(const ProtocolSettings& settings);

public slots:
    void on_satCheckBox_stateChanged(int state);
    void on_colorComboBox_currentIndexChanged(const QString& text);

private:
    std::unique_ptr<Ui::DisplayGroupWidget> ui;
    ProtocolSettings* mSettings = nullptr;
};
