// The "Annotation Tools" page: while shown it puts the annotation mouse tool
// on the active document window, so the user can place one text or one arrow
// per click of an add button and align the selected annotations, and it
// changes the look of the selected annotations (colours, font, size, quarter
// turns), each change one undo step. The same controls set the look of the
// next annotation; with annotations selected they show the selection's look.
#pragma once

#include "document/AnnotationData.h"
#include "settings/AnnotationSettings.h"
#include "toolboxes/ToolBoxWidget.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>

#include <memory>

class AnnotationHandler;

namespace Ui {
class AnnotationToolBoxWidget;
}

class AnnotationToolBoxWidget : public ToolBoxWidget
{
    Q_OBJECT

public:
    // The remembered handler id while no annotation tool is installed.
    static constexpr int kNoHandler = 100;

    AnnotationToolBoxWidget(const QString& title, ApplicationWindow* applicationWindow, QWidget* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~AnnotationToolBoxWidget() override;

    int handlerId() const { return mHandlerId; }
    AnnotationHandler* handler() const;
    // Whether this tool box holds an application override cursor.
    bool holdsOverrideCursor() const { return mOverrideCursor; }

    void activate() override;
    void deactivate() override;

    // The look of the next annotation as the controls show it.
    AnnotationData currentStyle() const;
    void selectPointSize(int size);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) override;

    void on_addTextButton_clicked();
    void on_addArrowButton_clicked();
    void on_fontComboBox_currentFontChanged(const QFont& font);
    void on_sizeComboBox_currentIndexChanged(int index);
    void on_sizeComboBox_editTextChanged(const QString& text);
    void on_objectColor_activated(const QColor& color);
    void on_bkgColor_activated(const QColor& color);
    void on_leftRotButton_clicked();
    void on_rightRotButton_clicked();
    void on_alignLeftButton_clicked();
    void on_alignHCenterButton_clicked();
    void on_alignRightButton_clicked();
    void on_alignTopButton_clicked();
    void on_alignVCenterButton_clicked();
    void on_alignBottomButton_clicked();
    void onBeginAnnotationCreate();
    void onAnnotationCreated();
    void onSelectionChanged(const QList<AnnotationData>& selection);

private:
    void attachDocumentWindow(DocumentWindow* window);
    void detachDocumentWindow(DocumentWindow* window);
    void installHandler(DocumentWindow* window);
    void removeHandler(DocumentWindow* window);
    void refreshPropertyControls();
    void setPropertyControlsEnabled(bool enabled);
    void setAlignButtonsEnabled(bool enabled);
    void enableObjectColorOnly();
    void useRubberBandSelection(DocumentWindow* window);
    void setToolCursor(const QString& picture);
    void restoreToolCursor();
    void align(int mode);
    void applySize(const QString& text);

    std::unique_ptr<Ui::AnnotationToolBoxWidget> ui;
    AnnotationSettings mSettings;
    int mHandlerId = kNoHandler;
    // Null also once the window's view took its tools down.
    QPointer<AnnotationHandler> mHandler;
    bool mCreating = false;
    bool mOverrideCursor = false;
};
