/*
 * Sends each edit to the installed editor if there is one, otherwise to the modal protocol window.
 */
#include "wizards/DefaultProtocolEditor.h"

#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"

#include <utility>

namespace {

// A function-local static is built on first use, so it is ready even for calls during static
// initialisation.
DefaultProtocolEditor::Editor& installed()
{
    static DefaultProtocolEditor::Editor editor;
    return editor;
}

} // namespace

bool DefaultProtocolEditor::edit(ProtocolSettings& protocol, int trayType, bool showFirstStep)
{
    if (installed())
        return installed()(protocol, trayType, showFirstStep);
    return ProtocolWindow::editProtocolModal(protocol, trayType, showFirstStep);
}

DefaultProtocolEditor::Editor DefaultProtocolEditor::setEditor(Editor editor)
{
    return std::exchange(installed(), std::move(editor));
}
