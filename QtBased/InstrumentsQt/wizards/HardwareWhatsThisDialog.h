// The small tip window behind a "?" button of the hardware page: a picture of
// an optional accessory with its part number, or the list of optional
// emission filters. It is a pop-up: a click outside it or on it, its Close
// button or Escape closes it (a plain tool-tip window would take no click and
// no key on X11 and stay until Escape).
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

    // Puts the window's top-left corner at a point (the mouse cursor), moved
    // as little as needed to lie wholly on that point's screen.
    void placeAt(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
