/*
 * Hands the parent to Qt, which makes the command its child.
 */
#include "document/UndoCommand.h"

UndoCommand::UndoCommand(QUndoCommand* parent) : QUndoCommand(parent) {}

UndoCommand::~UndoCommand() = default;
