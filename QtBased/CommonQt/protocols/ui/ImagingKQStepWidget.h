// The protocol step "Gel Imaging" of the two hood imagers: the imaging
// application with its filter, light and binning and a picture of the light
// source to use; the imaging area, a gel type or a typed width and height,
// drawn by the gel size picture; the exposure (automatic, a manual time, or
// on the KQT+ signal accumulation for the applications without illumination);
// and the display of the result image.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <memory>

class Application;
class DisplayGroupWidget;
class ExposureGroupWidget;
class QButtonGroup;
class TypedNumberValidator;
class QMenu;
class TolvarSettingsAccessorIF;

namespace Ui {
class ImagingKQStepWidget;
}

class ImagingKQStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    // Width divided by height of the imaged field (1392:1040).
    static constexpr float kFieldAspect = 1.3384615f;
    static constexpr float kLargestWidth = 26.0f;
    static constexpr float kLargestHeight = 21.0f;

    ImagingKQStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImagingKQStepWidget() override;

    QString stepTitle() const override;
    void refreshFromSettings() override;

    // The image area widths (cm) the width field takes for the imager type.
    static float smallestWidth(int imagerType);
    static float largestWidth(int imagerType);
    // The longest manual exposure in seconds.
    static double longestExposure(int imagerType);

    // A new menu of the applications, owned by the caller; each entry carries
    // the properties "AppGroup" and "App".
    QMenu* createApplicationMenu();

    Ui::ImagingKQStepWidget* form() const { return ui.get(); }
    ExposureGroupWidget* exposureGroup() const { return mExposure; }
    DisplayGroupWidget* displayGroup() const { return mDisplay; }

    static void summaryText(const ProtocolSettings& settings, QString& text);

public slots:
    void on_appButton_clicked();
    void appsMenuTriggered();
    void on_listButton_clicked();
    void on_sizeComboBox_currentIndexChanged(int index);
    void on_widthButton_clicked();
    void on_widthLineEdit_editingFinished();
    void on_heightLineEdit_editingFinished();
    void onSamSetupClicked();

private:
    TolvarSettingsAccessorIF* accessor() const;
    void showApplication(const Application& application);
    void showAreaFields(float width);
    QString number(float value) const;
    float readNumber(const QString& text) const;

    std::unique_ptr<Ui::ImagingKQStepWidget> ui;
    ExposureGroupWidget* mExposure = nullptr;
    DisplayGroupWidget* mDisplay = nullptr;
    QButtonGroup* mAreaButtons = nullptr;
    TypedNumberValidator* mAreaValidator = nullptr;
};
