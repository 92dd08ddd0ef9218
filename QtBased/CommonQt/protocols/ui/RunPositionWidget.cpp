/*
 * Couples a slider, which counts the field width in tenths, to the protocol settings and the lens.
 * refresh goes from the settings to the slider with signals blocked; valueChanged goes the other
 * way, storing the width and passing it to the imager. The two zoom buttons only move the slider,
 * so their changes take that same path through valueChanged. Without a hood imager nothing is
 * stored or driven and the size reads as zero.
 */
#include "protocols/ui/RunPositionWidget.h"

#include "protocols/GelTypes.h"
#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/ImagingKQStepWidget.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>

namespace {

// The gel id that marks a width set by hand; with other ids the width comes from GelTypes.
constexpr int kCustomArea = 1;

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* zoomButton(const QString& icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(icon));
    button->setToolTip(toolTip);
    button->setFlat(true);
    return button;
}

} // namespace

RunPositionWidget::RunPositionWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    mSlider = new QSlider(Qt::Horizontal, this);
    mSlider->setMinimumWidth(200);
    mZoomIn = zoomButton(QStringLiteral(":/commonQt/PlusIcon.png"), tr("Zoom In"), this);
    mZoomOut = zoomButton(QStringLiteral(":/commonQt/MinusIcon.png"), tr("Zoom Out"), this);
    mWidth = boldLabel(QString(), this);
    mWidth->setMinimumWidth(25);
    mHeight = boldLabel(QString(), this);
    mHeight->setMinimumWidth(25);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->addWidget(mZoomIn);
    zoomRow->addWidget(mSlider);
    zoomRow->addWidget(mZoomOut);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(boldLabel(tr("Camera Zoom"), this));
    layout->addLayout(zoomRow);
    layout->addWidget(boldLabel(tr("Size: "), this));
    layout->addWidget(mWidth);
    layout->addWidget(boldLabel(tr("x "), this));
    layout->addWidget(mHeight);
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // The left button lowers the slider value: a narrower field is a closer view, so Zoom In goes
    // with minus.
    connect(mZoomIn, &QPushButton::clicked, this, &RunPositionWidget::minusClicked);
    connect(mZoomOut, &QPushButton::clicked, this, &RunPositionWidget::plusClicked);
    connect(mSlider, &QSlider::valueChanged, this, &RunPositionWidget::valueChanged);
}

RunPositionWidget::~RunPositionWidget() = default;

// Also false without a window, so code behind this check may use mWindow freely.
bool RunPositionWidget::isHood() const
{
    return mWindow && ImagerManagerIF::isTolvarImagerType(mWindow->protocolSettings()->imagerType());
}

void RunPositionWidget::showSize(float width, float height)
{
    // In the desktop's notation, as the imaging page shows the area.
    QLocale shown;
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    mWidth->setText(shown.toString(width, 'f', 1));
    mHeight->setText(shown.toString(height, 'f', 1));
}

void RunPositionWidget::refresh()
{
    float w = 0.0f;
    float h = 0.0f;
    if (isHood()) {
        const ProtocolSettings* settings = mWindow->protocolSettings();
        // Without the blocker, setRange and setValue could reach valueChanged, which would turn a
        // chosen gel type into a custom area and move the lens.
        const QSignalBlocker blocker(mSlider);
        const int type = settings->imagerType();
        // The range has to be set before the value, because the slider clamps a value to its
        // current range. Adding 0.5 rounds to the nearest tenth: a limit of 12.3 becomes 123 even
        // if the float product falls just below it.
        mSlider->setRange(static_cast<int>(ImagingKQStepWidget::smallestWidth(type) * 10.0f + 0.5f),
                          static_cast<int>(ImagingKQStepWidget::largestWidth(type) * 10.0f + 0.5f));
        w = settings->gelId() == kCustomArea ? settings->imageAreaWidth() : GelTypes::fieldWidth(settings->gelId());
        mSlider->setValue(static_cast<int>(w * 10.0f));
        h = w / ImagingKQStepWidget::kFieldAspect;
    }
    showSize(w, h);
}

void RunPositionWidget::valueChanged(int value)
{
    float w = 0.0f;
    float h = 0.0f;
    if (isHood()) {
        ProtocolSettings* settings = mWindow->protocolSettings();
        w = value / 10.0f;
        h = w / ImagingKQStepWidget::kFieldAspect;
        // The id is switched along with the width, as refresh reads the stored width only under
        // this id. A slider value of 123 stores 12.3.
        settings->setGelId(kCustomArea);
        settings->setImageAreaWidth(w);
        if (Imager* imager = mWindow->imager()) {
            // With no imager, or an accessor of another kind, the settings still change but no
            // lens is driven.
            if (auto* hood = dynamic_cast<TolvarSettingsAccessorIF*>(imager->settingsAccessor()))
                hood->setFieldSize(w, settings->application());
        }
    }
    showSize(w, h);
}

void RunPositionWidget::step(int direction)
{
    // One click moves by 2 % of the range, held within its ends. With a range of 100 to 300 the
    // stride is 4, so a step up from 298 aims at 302 and stops at 300. At an end the value stays
    // the same and valueChanged is not called.
    const double stride = 0.02 * (mSlider->maximum() - mSlider->minimum());
    const double target = mSlider->value() + direction * stride;
    const double bounded = std::min<double>(mSlider->maximum(), std::max<double>(mSlider->minimum(), target));
    mSlider->setValue(static_cast<int>(bounded));
}

void RunPositionWidget::minusClicked()
{
    step(-1);
}

void RunPositionWidget::plusClicked()
{
    step(+1);
}
