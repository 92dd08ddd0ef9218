// "Display Gel Options": which analysis overlays a document shows. Every change
// goes to the document at once, so the dialog is a live preview; OK keeps the
// state, Cancel puts back the settings the document had when it opened.
#pragma once

#include "document/DisplaySettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class ScanDataItem;

class DisplayOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    DisplayOptionsDialog(ScanDataItem* document, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    const DisplaySettings& workingSettings() const { return mWorking; }

    // What the document offers the overlays of; the document model answers
    // these once it keeps annotations, lane frames and volumes.
    static bool hasAnnotations(const ScanDataItem* document);
    static bool hasLaneFrame(const ScanDataItem* document);
    static bool hasVolumes(const ScanDataItem* document);

public slots:
    void on_showAllButton_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    QCheckBox* addCheck(const QString& name, const QString& text, bool DisplaySettings::*field);
    void apply();
    void enableAttributeControls();

    ScanDataItem* mDocument;
    DisplaySettings mOpening;
    DisplaySettings mWorking;
    QCheckBox* mShowAnno = nullptr;
    QCheckBox* mShowLaneFrame = nullptr;
    QCheckBox* mShowLanes = nullptr;
    QCheckBox* mShowBands = nullptr;
    QCheckBox* mShowLaneLabels = nullptr;
    QCheckBox* mShowMW = nullptr;
    QCheckBox* mShowAttr = nullptr;
    QCheckBox* mShowVol = nullptr;
    QCheckBox* mShowVolLabel = nullptr;
    QLabel* mAttrLabel = nullptr;
    QComboBox* mAttrCombo = nullptr;
    QRadioButton* mSelectedLane = nullptr;
    QRadioButton* mAllLanes = nullptr;
};
