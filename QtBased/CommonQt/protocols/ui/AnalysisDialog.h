// Lets the user review, for the active document, the settings with which the
// Auto-Analysis will detect lanes and bands and analyse molecular weights. It
// edits a private copy of the document's protocol settings and never changes
// the document; whoever runs it reads the copy when the user accepts.
#pragma once

#include <QDialog>

#include <memory>

class ApplicationWindow;
class DocumentWindow;
class FeatureStepWidget;
class ProtocolSettings;
class QGroupBox;
class StandardsStepWidget;

class AnalysisDialog : public QDialog
{
    Q_OBJECT

public:
    // Without the molecular-weight flag only the detection settings are shown.
    AnalysisDialog(ApplicationWindow* applicationWindow, bool withMolecularWeight, DocumentWindow* window,
                   QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~AnalysisDialog() override;

    // The working copy; valid until the dialog is destroyed.
    ProtocolSettings* protocolSettings() const { return mSettings.get(); }
    FeatureStepWidget* detectionStep() const { return mDetection; }
    // Null without the molecular-weight flag.
    QGroupBox* molecularWeightGroup() const { return mMolecularWeightGroup; }
    StandardsStepWidget* standardsStep() const { return mStandards; }

public slots:
    void onMWEnabled(bool on);

private:
    ApplicationWindow* mApplicationWindow = nullptr;
    DocumentWindow* mWindow = nullptr;
    std::unique_ptr<ProtocolSettings> mSettings;
    FeatureStepWidget* mDetection = nullptr;
    QGroupBox* mMolecularWeightGroup = nullptr;
    StandardsStepWidget* mStandards = nullptr;
};
