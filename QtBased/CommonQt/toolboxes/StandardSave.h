// Saving a standard where the user asked for it, with the failure told in a
// warning box and nothing else changed.
#pragma once

class QWidget;
class StandardsManager;

namespace OstrelNative {
class Standard;
}

// False when the keeper refused it (a bad name, a full disk); the user has
// been told why.
bool saveStandardOrWarn(QWidget* parent, StandardsManager& manager, const OstrelNative::Standard& standard);
