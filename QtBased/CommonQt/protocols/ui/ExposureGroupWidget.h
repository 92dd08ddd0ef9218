// The "Image Exposure" group shared by the imaging pages of every imager:
// automatic exposure with an intensity choice, signal accumulation (only where
// a page offers it) or a manual time, and the exposure the last run found.
// Every choice is written into the protocol record at once. The pages decide
// what they show when built; the group supplies the pieces and the controls'
// own behaviour.
#pragma once

#include <QGroupBox>

#include <memory>

class DoubleValidator;
class ProtocolSettings;

namespace Ui {
class ExposureGroupWidget;
}

class ExposureGroupWidget : public QGroupBox
{
    Q_OBJECT

public:
    explicit ExposureGroupWidget(QWidget* parent = nullptr);
    ~ExposureGroupWidget() override;

    // The record is not owned and must outlive the group.
    void setSettings(ProtocolSettings* settings);
    // The longest manual time the imager takes, in seconds; the shortest is 1 ms.
    void setTimeLimit(double top);
    // Fills the intensity list and selects the record's choice, without a signal.
    void fillIntensityList();
    void showExposureTime();
    // Automatic exposure on screen; with writeMode the record's mode becomes automatic too.
    void showAutomatic(bool writeMode);
    // Manual exposure on screen; the record is not changed.
    void showManual();
    // Page 1 offers signal accumulation in place of automatic exposure.
    void showSignalAccumulationPage(bool on);
    // "(First: …, Last: …, Images: …)", empty while no series is set up.
    void updateSamSummary();
    // Shows the exposure the last automatic run found, when there is one.
    void refreshPreviousExposure();

    Ui::ExposureGroupWidget* form() const { return ui.get(); }
    DoubleValidator* timeValidator() const { return mValidator; }

    // "Exposure = …\n" for the summary page. Without signal accumulation a
    // mode other than automatic is given as its time.
    static QString summaryText(const ProtocolSettings& settings, bool offersSignalAccumulation);

signals:
    // The signal accumulation "Setup" button was clicked; the page runs the dialog.
    void samSetupClicked();

public slots:
    void on_autoButton_clicked();
    void on_exposureComboBox_currentIndexChanged(int index);
    void on_samRadioButton_clicked();
    void on_samPushButton_clicked();
    void on_timedButton_clicked();
    void on_timeLineEdit_editingFinished();

private:
    // A time as the field shows it: the user's notation, 3 decimals.
    QString exposureText(double seconds) const;
    // Makes the time field as wide as the longest time it takes.
    void fitTimeField(double top);

    std::unique_ptr<Ui::ExposureGroupWidget> ui;
    ProtocolSettings* mSettings = nullptr;
    DoubleValidator* mValidator = nullptr;
};
