// The protocol step "Specify Output": what happens with the result when a run
// ends (print the image, print the report, or show the report) and the title
// of the report. The three choices stay exclusive in the record as on screen.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <memory>

namespace Ui {
class ReportStepWidget;
}

class ReportStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    ReportStepWidget(ProtocolSettings* settings, int step, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~ReportStepWidget() override;

    QString stepTitle() const override;
    // Puts the record's output choice on the page; a title being typed stays.
    void updateFromSettings();
    Ui::ReportStepWidget* form() const { return ui.get(); }

    static void summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff);

public slots:
    void on_autoPrintRadioButton_toggled(bool on);
    void on_displayOnlyRadioButton_toggled(bool on);
    void on_autoImagePrintRadioButton_toggled(bool on);
    void on_editReportTitle_editingFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::ReportStepWidget> ui;
};
