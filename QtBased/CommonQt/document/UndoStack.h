// The undo stack of one scan document. Qt's stack keeps the index, the clean
// state, macros and the command texts; this one gives each command its
// document and runs every push, undo and redo inside a guard that reports a
// failing command in a warning box instead of letting the exception reach the
// event loop. The main window adds each document's stack to its undo group;
// the group's own undo and redo bypass the guard, so menu actions must call
// the active stack's undo() and redo() slots below.
#pragma once

#include <QPointer>
#include <QUndoStack>
#include <QWidget>

#include <functional>

class ScanDataItem;
class UndoCommand;

class UndoStack : public QUndoStack
{
    Q_OBJECT

public:
    // The document is both the owner and the QObject parent.
    explicit UndoStack(ScanDataItem* document);
    ~UndoStack() override;

    ScanDataItem* document() const { return mDocument; }
    // The document's window, the parent of the warning boxes.
    QWidget* parentWidget() const { return mParentWidget; }
    void setParentWidget(QWidget* widget) { mParentWidget = widget; }
    // The content at history index 0 has never been saved.
    bool baseUnsaved() const { return mBaseUnsaved; }
    void setBaseUnsaved(bool unsaved) { mBaseUnsaved = unsaved; }

    // The one entry through which commands are added: the stack takes the
    // command, runs it and reports its failure. A command whose first run
    // fails is not kept.
    void push(UndoCommand* command);
    void guardedPush(UndoCommand* command);

    // While busy (a long operation on the document runs and lets events
    // through), undo and redo do nothing. Scopes nest.
    void beginBusy() { ++mBusy; }
    void endBusy() { --mBusy; }
    bool isBusy() const { return mBusy > 0; }

    // Holds the stack busy for its lifetime. It follows the stack through a
    // guarded pointer, since a document closed while the operation lets
    // events through takes its stack with it.
    class BusyScope
    {
    public:
        explicit BusyScope(UndoStack* stack) : mStack(stack)
        {
            if (mStack)
                mStack->beginBusy();
        }
        ~BusyScope()
        {
            if (mStack)
                mStack->endBusy();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        QPointer<UndoStack> mStack;
    };

    // The message is the command text, then the detail on its own line.
    void showError(const QString& commandText, const QString& detail);

public slots:
    void redo();
    void undo();

private:
    // Runs the operation; false when it threw (the error has been shown).
    bool guarded(const QString& text, const std::function<void()>& operation);

    ScanDataItem* mDocument = nullptr;
    QPointer<QWidget> mParentWidget;
    bool mBaseUnsaved = false;
    int mBusy = 0;
};
