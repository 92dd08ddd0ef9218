/*
 * Builds a pop-up tip whose contents are fixed at construction by the kind: one accessory with
 * picture and part number, or a list of filters. The caller constructs it, calls placeAt to size
 * it and keep it on the screen, and then runs it. A click inside, like the Close button, ends it
 * through reject, so no result needs to be read. The part numbers come from static lookups that
 * need no window.
 */
#include "wizards/HardwareWhatsThisDialog.h"

#include "wizards/InstrumentResources.h"

#include "protocols/Application.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

HardwareWhatsThisDialog::HardwareWhatsThisDialog(int kind, QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    // Must come before the pictures are loaded below, since their paths lead into this resource
    // tree.
    initInstrumentResources();
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Light);

    struct Accessory {
        const char* title;
        const char* picture;
    };
    // Indexed directly by kind, so the rows must stay in the order of the Kind values 0 to 2.
    // QT_TR_NOOP only marks the titles for translation; tr() translates them where the label is
    // made.
    static const Accessory kAccessories[] = {
        {QT_TR_NOOP("White Light Conversion Screen"), ":/instQt/WhiteLightConversion.png"},
        {QT_TR_NOOP("White Light Transilluminator"), ":/instQt/WhiteLightTrans.png"},
        {QT_TR_NOOP("QuendaBlue Conversion Screen"), ":/instQt/QuendaBlue.png"},
    };

    auto* layout = new QVBoxLayout(this);
    // This range check keeps the array index within bounds; a new kind with a picture needs a row
    // in the table and a wider range here.
    if (kind >= WhiteConversionScreen && kind <= BlueConversionScreen) {
        auto* title = new QLabel(tr(kAccessories[kind].title), this);
        QFont bold = title->font();
        bold.setWeight(75);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        auto* picture = new QLabel(this);
        picture->setPixmap(QPixmap(QString::fromLatin1(kAccessories[kind].picture)));
        picture->setAlignment(Qt::AlignCenter);
        auto* part = new QLabel(tr("Part Number: %1").arg(partNumber(kind)), this);
        part->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        layout->addWidget(picture);
        layout->addWidget(part);
    } else if (kind == OptionalFilters) {
        layout->addWidget(new QLabel(tr("Available Optional Filters:"), this));
        // The first number is the filter id, used both for the name and for filterPartNumber; the
        // order here is only the display order.
        const std::pair<int, const char*> filters[] = {
            {4, QT_TR_NOOP("Qdot 525")}, {2, QT_TR_NOOP("Cy3/rhodamine")}, {3, QT_TR_NOOP("SYPRO Ruby")}};
        for (const auto& filter : filters) {
            layout->addWidget(
                new QLabel(QStringLiteral("- ") + QString::fromStdString(OmbrionApplication::filterName(filter.first)) +
                               tr(" (Part Number ") + filterPartNumber(filter.first) + tr(") for ") + tr(filter.second),
                           this));
        }
    }
    // A Close button has the reject role, so the box emits rejected for it and never accepted.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void HardwareWhatsThisDialog::placeAt(const QPoint& globalPosition)
{
    // The window has not been shown yet, so its size must be settled from the layout before
    // width() and height() are used below.
    adjustSize();
    QPoint at = globalPosition;
    const QScreen* screen = QGuiApplication::screenAt(globalPosition);
    // screenAt returns null for a point that lies on no screen.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a
        // window 300 wide goes no further than 1919 - 300 + 1 = 1620 and ends at 1919. If the
        // window is wider than the screen, the outer max wins and its left edge stays visible.
        at.setX(std::max(available.left(), std::min(at.x(), available.right() - width() + 1)));
        at.setY(std::max(available.top(), std::min(at.y(), available.bottom() - height() + 1)));
    }
    move(at);
}

void HardwareWhatsThisDialog::mousePressEvent(QMouseEvent* event)
{
    // A pop-up sees the clicks outside it too; Qt closes it for those.
    if (rect().contains(event->pos())) {
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

QString HardwareWhatsThisDialog::partNumber(int kind)
{
    switch (kind) {
    case WhiteConversionScreen:
        return QStringLiteral("LM-7701-WCS");
    case WhiteTransilluminator:
        return QStringLiteral("LM-7702-WLT");
    case BlueConversionScreen:
        return QStringLiteral("LM-7703-QBS");
    default:
        return QString();
    }
}

QString HardwareWhatsThisDialog::filterPartNumber(int filterId)
{
    switch (filterId) {
    case 2:
        return QStringLiteral("LM-7712-F560");
    case 3:
        return QStringLiteral("LM-7713-F630");
    case 4:
        return QStringLiteral("LM-7714-F520");
    default:
        return QString();
    }
}

void HardwareWhatsThisDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline reaches one pixel beyond the rectangle's own size. For a width of 200
    // the corner is at 198, the rectangle is 199 wide, and the line falls on pixels 0 to 199, just
    // inside the window.
    painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
}
