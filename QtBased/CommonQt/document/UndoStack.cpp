/*
 * Runs each push, undo and redo as a lambda inside guarded, which turns an exception into false
 * and a warning box. A push sets the document and the message parent first, because Qt calls the
 * command's redo before QUndoStack::push returns. Undo and redo leave early while the stack is
 * busy; a push does not test for it.
 */
#include "document/UndoStack.h"

#include "document/ScanDataItem.h"
#include "document/UndoCommand.h"

#include "system/Exception.h"
#include "widgets/Dialogs.h"

UndoStack::UndoStack(ScanDataItem* document) : QUndoStack(document), mDocument(document) {}

UndoStack::~UndoStack() = default;

void UndoStack::push(UndoCommand* command)
{
    if (!command)
        return;
    command->setDocument(mDocument);
    command->setParentWidget(mParentWidget);
    guardedPush(command);
}

void UndoStack::guardedPush(UndoCommand* command)
{
    if (!command)
        return;
    // Copied before the push, because Qt may merge the command into the previous one and delete
    // it.
    const QString text = command->text();
    // Qt runs redo before it takes the command; when redo throws nobody owns
    // it, so it is deleted here.
    if (!guarded(text, [this, command] { QUndoStack::push(command); }))
        delete command;
}

void UndoStack::redo()
{
    if (isBusy())
        return;
    // Read before the call: redo moves the index, after which redoText names the next command.
    const QString text = redoText();
    guarded(text, [this] { QUndoStack::redo(); });
}

void UndoStack::undo()
{
    if (isBusy())
        return;
    const QString text = undoText();
    guarded(text, [this] { QUndoStack::undo(); });
}

bool UndoStack::guarded(const QString& text, const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const OstrelNative::Exception& e) {
        showError(text, e.message());
    } catch (...) {
        showError(text, QString());
    }
    return false;
}

void UndoStack::showError(const QString& commandText, const QString& detail)
{
    QString message = commandText;
    if (!detail.isEmpty())
        message += QLatin1Char('\n') + detail;
    Dialogs::warning(mParentWidget, tr("Error"), message, QMessageBox::Ok, QMessageBox::NoButton);
}
