// Where the default protocol set-up opens the protocol editor: the modal
// protocol window, unless a test installed an editor of its own.
#pragma once

#include <functional>

class ProtocolSettings;

namespace DefaultProtocolEditor {

// True when the user saved; the protocol then holds the edited copy.
using Editor = std::function<bool(ProtocolSettings& protocol, int trayType, bool showFirstStep)>;

bool edit(ProtocolSettings& protocol, int trayType, bool showFirstStep);
// Installs an editor and returns the previous one; an empty one restores the protocol window.
Editor setEditor(Editor editor);

} // namespace DefaultProtocolEditor
