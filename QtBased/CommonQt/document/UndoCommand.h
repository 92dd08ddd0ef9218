// The base of every command on a scan document's undo stack. The stack fills
// in the document and the widget for messages before the command first runs;
// a command that derives from this one replaces both undo and redo.
#pragma once

#include <QUndoCommand>

class QWidget;
class ScanDataItem;

class UndoCommand : public QUndoCommand
{
public:
    explicit UndoCommand(QUndoCommand* parent = nullptr);
    ~UndoCommand() override;

    void undo() override {}
    void redo() override {}

    ScanDataItem* document() const { return mDocument; }
    void setDocument(ScanDataItem* document) { mDocument = document; }
    QWidget* parentWidget() const { return mParentWidget; }
    void setParentWidget(QWidget* widget) { mParentWidget = widget; }

private:
    ScanDataItem* mDocument = nullptr;
    QWidget* mParentWidget = nullptr;
};
