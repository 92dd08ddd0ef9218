/*
 * Holds one lane frame in mCopied between two button clicks that may hit different documents. Both
 * clicks look up the active document afresh, while the slot for document changes only keeps the
 * buttons' enabled state in step. Pasting first removes the target's existing frame, then
 * renumbers the held copy from the target's manager and pushes it on that document's undo stack.
 */
#include "tools/CopyPasteLaneFrameDialog.h"

#include "tools/ToolSupport.h"

#include "controllers/LaneAndBandController.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanDataItem.h"
#include "document/UndoStack.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "widgets/ApplicationWindow.h"

#include "ui_CopyPasteLaneFrameDialog.h"

CopyPasteLaneFrameDialog::CopyPasteLaneFrameDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(new Ui::CopyPasteLaneFrameDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Copy Paste Lane Frames"));
    // Closing deletes the dialog and the held copy with it, so the dialog must be created with
    // new.
    setAttribute(Qt::WA_DeleteOnClose);
    ApplicationWindow* app = ToolSupport::application();
    if (app) {
        // The window type lives above this layer: a by-name connection.
        connect(app, SIGNAL(activeDocumentChanged(DocumentWindow*, DocumentWindow*)), this,
                SLOT(onActiveDocumentChanged(DocumentWindow*, DocumentWindow*)));
        // The signal reports only later changes, so the buttons' first state is set by a direct
        // call.
        onActiveDocumentChanged(app->activeDocumentWindow(), nullptr);
    } else {
        onActiveDocumentChanged(nullptr, nullptr);
    }
}

CopyPasteLaneFrameDialog::~CopyPasteLaneFrameDialog() = default;

void CopyPasteLaneFrameDialog::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    Q_UNUSED(previous);
    ApplicationWindow* app = ToolSupport::application();
    ScanDataItem* document = current && app ? app->documentOf(current) : nullptr;
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    ui->copyButton->setEnabled(manager && manager->laneFrameCount() > 0);
    ui->pasteButton->setEnabled(current && mCopied);
}

void CopyPasteLaneFrameDialog::on_copyButton_clicked()
{
    ScanDataItem* document = ToolSupport::activeDocument(ToolSupport::application());
    LaneAndBandManager* manager = document ? document->laneAndBandManager() : nullptr;
    // Checked again because the button state dates from the last document change and the frame may
    // have gone since.
    if (!manager || manager->laneFrameCount() == 0 || !manager->laneFrame(0))
        return;
    mCopied = std::make_unique<OstrelNative::LaneFrame>(*manager->laneFrame(0));
    // Copying does not change the active document, so the slot would not run to enable Paste.
    ui->pasteButton->setEnabled(true);
}

void CopyPasteLaneFrameDialog::on_pasteButton_clicked()
{
    ScanDataItem* document = ToolSupport::activeDocument(ToolSupport::application());
    if (!document || !mCopied)
        return;
    LaneAndBandController* controller = document->laneAndBandController();
    LaneAndBandManager* manager = document->laneAndBandManager();
    if (!controller || !manager)
        return;
    if (manager->laneFrameCount() > 0 && manager->laneFrame(0)) {
        // The controller pushes the removal and deletes the copy it is given.
        controller->viewModifiedLaneFrame(new OstrelNative::LaneFrame(*manager->laneFrame(0)),
                                          LaneAndBandUndo::DeleteAllLanes);
    }
    // The held ids come from the source document or an earlier paste and could clash with lanes
    // and bands here, so each paste overwrites them.
    mCopied->setId(manager->nextLaneFrameId());
    for (auto& lane : mCopied->lanes()) {
        lane->setId(manager->nextLaneId());
        for (auto& band : lane->bands())
            band->setId(manager->nextBandId());
    }
    // The command keeps its own snapshot, so the copy can be pasted again.
    document->undoStack()->push(new LaneAndBandUndo(*mCopied, LaneAndBandUndo::ManualCreateLanes));
}
