#include "widgets/ApplicationSetup.h"

#include "system/ProcessSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#include <X11/Xlib.h>

namespace {

// Set while the desktop's scale is given to the toolkit through its font
// resolution variable, which comes out again once the screens are made.
bool gScaleGiven = false;

// Whether the user chose the toolkit's scaling or resolution himself: then
// the toolkit does exactly what he asked. The global factor (QT_SCALE_FACTOR)
// and per-screen factors multiply or replace the desktop's and need nothing
// from here.
bool userChoosesScaling()
{
    for (const char* name : {"QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI",
                             "QT_USE_PHYSICAL_DPI", "QT_DEVICE_PIXEL_RATIO"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

// The window system the toolkit will take, as it chooses it.
QByteArray platformName()
{
    QByteArray name = qgetenv("QT_QPA_PLATFORM");
    const int end = name.indexOf(':');
    if (end >= 0)
        name.truncate(end);
    return name.isEmpty() ? QByteArrayLiteral("xcb") : name;
}

// Whether the X desktop sets its resolution (Xft.dpi) in the resources on
// its root window, in the form the toolkit reads ("Xft.dpi:<tab>144", as
// xrdb writes it). False where the display cannot be reached: the toolkit
// will say why itself.
bool desktopSetsResolution()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const QByteArray resources(XResourceManagerString(display));
    XCloseDisplay(display);
    static const QByteArray key("Xft.dpi:\t");
    for (const QByteArray& line : resources.split('\n')) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        const double dpi = line.mid(key.size()).trimmed().toDouble(&ok);
        return ok && dpi >= 1.0;
    }
    return false;
}

} // namespace

void prepareApplication()
{
    OstrelNative::prepareProcess();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The scale is the desktop's: Xft.dpi / 96 where the X desktop sets it,
    // which the toolkit reads itself. Where it sets none, the toolkit would
    // take the monitor's physical resolution instead (104 % on a 100 dpi
    // screen, 114 % on 110 dpi) and resample every image and icon; such a
    // desktop is at 100 %, 96 dpi, as every other program there shows it.
    // A screen without a desktop (the off-screen platform) is at 100 % too.
    if (userChoosesScaling())
        return;
    const QByteArray platform = platformName();
    const bool x11 = platform == "xcb";
    if ((x11 && !desktopSetsResolution()) || platform == "offscreen" || platform == "minimal") {
        qputenv("QT_FONT_DPI", "96");
        gScaleGiven = true;
    }
}

void settleApplication()
{
    OstrelNative::settleProcessLocale();
    // The toolkit has read the resolution while it made the screens; the
    // programs the user starts from here get the desktop's environment.
    if (gScaleGiven) {
        qunsetenv("QT_FONT_DPI");
        gScaleGiven = false;
    }
}
