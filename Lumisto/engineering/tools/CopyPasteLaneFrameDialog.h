// Carries the lane frame of one document over to another: "Copy Frame" keeps a
// copy of the active document's frame, "Paste Frame" puts that copy into the
// then active document as an undoable change with fresh ids, replacing the
// frame it had. The copy survives changes of the active document.
#pragma once

#include <QDialog>

#include <memory>

class DocumentWindow;

namespace OstrelNative {
class LaneFrame;
}

namespace Ui {
class CopyPasteLaneFrameDialog;
}

class CopyPasteLaneFrameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CopyPasteLaneFrameDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CopyPasteLaneFrameDialog() override;

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);
    void on_copyButton_clicked();
    void on_pasteButton_clicked();

private:
    std::unique_ptr<Ui::CopyPasteLaneFrameDialog> ui;
    std::unique_ptr<OstrelNative::LaneFrame> mCopied;
};
