// The small tip window behind a "?" button of the hardware page: a picture of
// an optional accessory with its part number, or the list of optional
// emission filters. A tool-tip window closes when the user clicks outside it
// or presses Escape.
#pragma once

#include <QDialog>

class HardwareWhatsThisDialog : public QDialog
{
    Q_OBJECT

public:
    enum Kind { WhiteConversionScreen = 0, WhiteTransilluminator = 1, BlueConversionScreen = 2, OptionalFilters = 3 };

    // Any other kind leaves the window empty.
    HardwareWhatsThisDialog(int kind, QWidget* parent = nullptr);

    // Catalogue numbers of the optional accessories and filters.
    static QString partNumber(int kind);
    static QString filterPartNumber(int filterId);
    static QString orangePlatePartNumber() { return QStringLiteral("LM-7704-OFR"); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
