// The protocol step "Analyze Molecular Weight": the standard, the lanes that
// hold it and the regression method. Every change goes straight into the
// protocol record it is given.
#pragma once

#include "protocols/ui/ProtocolStepWidget.h"

#include <memory>

class ApplicationWindow;

namespace Ui {
class StandardsStepWidget;
}

class StandardsStepWidget : public ProtocolStepWidget
{
    Q_OBJECT

public:
    StandardsStepWidget(ApplicationWindow* applicationWindow, ProtocolSettings* settings, int step,
                        QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~StandardsStepWidget() override;

    QString stepTitle() const override;
    void refreshFromSettings() override;
    Ui::StandardsStepWidget* form() const { return ui.get(); }

    static void summaryText(const ProtocolSettings& settings, QString& text, bool& switchedOff);

public slots:
    void on_changePushButton_clicked();
    void on_lanesLineEdit_editingFinished();
    void on_fitComboBox_currentIndexChanged(int index);

private slots:
    void onStandardsChanged();

private:
    void showStandardName(const QString& name);

    std::unique_ptr<Ui::StandardsStepWidget> ui;
    ApplicationWindow* mApplicationWindow = nullptr;
};
