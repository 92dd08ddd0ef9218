// Detects the bands of all lanes or of one lane of a lane frame with a chosen
// sensitivity, as often as the user likes until the dialog is closed. Each
// detection is one undo step; the chosen settings become the document's own,
// so the next detection and the document file start from them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class FeatureStepWidget;
class LaneSelectorWidget;
class ProtocolSettings;
class QPushButton;
class ScanDataItem;

class BandDetectionDialog : public QDialog
{
    Q_OBJECT

public:
    BandDetectionDialog(ScanDataItem* document, int32_t frameId, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~BandDetectionDialog() override;

    ProtocolSettings* protocolSettings() const { return mSettings.get(); }
    LaneSelectorWidget* laneSelector() const { return mLaneSelector; }
    FeatureStepWidget* detectionStep() const { return mStep; }
    QPushButton* detectButton() const { return mDetectButton; }
    QPushButton* closeButton() const { return mCloseButton; }

public slots:
    void onDetect();

private:
    ScanDataItem* mDocument = nullptr;
    int32_t mFrameId = -1;
    std::unique_ptr<ProtocolSettings> mSettings;
    LaneSelectorWidget* mLaneSelector = nullptr;
    FeatureStepWidget* mStep = nullptr;
    QPushButton* mDetectButton = nullptr;
    QPushButton* mCloseButton = nullptr;
};
