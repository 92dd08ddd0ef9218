// The "Volume Tools" page: while shown it puts the volume mouse tool on the
// active document window, so the user can draw rectangle, round and freehand
// volumes and align the selected ones, and it edits the document's volume
// settings (background method, quantity units, regression method, through
// origin), each change one undo step. The controls always show the settings
// of the active document.
#pragma once

#include "toolboxes/ToolBoxWidget.h"

#include <QPointer>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class VolumeManager;

namespace Ui {
class VolumeToolBoxWidget;
}

class VolumeToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    // The remembered handler id while no volume tool is installed.
    static constexpr int kNoHandler = 100;

    VolumeToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~VolumeToolBoxWidget() override;

    int handlerId() const { return mHandlerId; }

    void activate() override;
    void deactivate() override;

    // Shows the document's volume settings without pushing anything.
    void updateQuantityControls(ScanDataItem* document);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

    void on_rectangleButton_clicked();
    void on_roundButton_clicked();
    void on_freehandButton_clicked();
    void on_alignLeftButton_clicked();
    void on_alignHCenterButton_clicked();
    void on_alignRightButton_clicked();
    void on_alignTopButton_clicked();
    void on_alignVCenterButton_clicked();
    void on_alignBottomButton_clicked();
    void on_localButton_clicked();
    void on_globalButton_clicked();
    void on_unitsComboBox_currentIndexChanged(int index);
    void on_regComboBox_currentIndexChanged(int index);
    void on_originCheckBox_clicked(bool checked);
    void onVolumeSelectionChanged(int count);
    void onVolumeModified(int id);

private:
    void attachDocumentWindow(DocumentWindow* window);
    void detachDocumentWindow(DocumentWindow* window);
    void addButtonClicked(QAbstractButton* button, int tool);
    void setVolumeTool(DocumentWindow* window, int tool);
    void uncheckAddButtons(QAbstractButton* keep);
    void align(int mode);
    void pushSetting(int value, int kind);
    void setAlignButtonsEnabled(bool enabled);

    std::unique_ptr<Ui::VolumeToolBoxWidget> ui;
    QButtonGroup* mAddGroup = nullptr;
    QButtonGroup* mBackgroundGroup = nullptr;
    int mHandlerId = kNoHandler;
    // The manager whose changes the controls follow; null once its document is gone.
    QPointer<VolumeManager> mManager;
};
