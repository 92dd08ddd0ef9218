// The error box the hood imagers' run states show when their operation failed.
#pragma once

class QString;
class QWidget;

// A critical box titled "Tolvar KQ+ Error" for imager type 2, "Brannoc KQT+
// Error" for any other.
void showHoodRunError(QWidget* parent, int imagerType, const QString& text);
