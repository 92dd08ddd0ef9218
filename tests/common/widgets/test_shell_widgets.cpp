/*
 * Exercises the widgets around the main window: a progress dialog driven through its indicator
 * interface, a status bar with read-out, imager and tray areas, and two clickable labels. The
 * status bar gets its imager and tray names from a fake source with fixed tables, so the expected
 * texts follow from those tables. Mouse events are sent straight to the labels, and opened links
 * end in a recorder in place of a browser. The bar is given its source before any imager is set,
 * except in the test for a bar that has none.
 */
#include "widgets/LinkedLabel.h"
#include "widgets/LinkedTextLabel.h"
#include "widgets/ProgressDialog.h"
#include "widgets/StatusBar.h"
#include "widgets/StatusBarWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Delivers a press and a release directly to the widget at its local point (2, 2), so neither the
// real pointer nor window focus matters. The release reports no button as still held, as a real
// one would after a single-button click.
void click(QWidget* widget, Qt::MouseButton button)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), QPointF(widget->mapToGlobal(QPoint(2, 2))),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2),
                        QPointF(widget->mapToGlobal(QPoint(2, 2))), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Answers from fixed tables and gives an empty name for a number outside them. The default type is
// a public field, so a test can switch imagers directly.
class FakeImagers : public StatusBarImagers
{
public:
    QString imagerTypeName(int type) const override
    {
        // The empty entry at 0 lets types 1 to 4 index the table directly: type 4 gives "Tolvar
        // VM", while 0 and 5 give an empty string.
        static const char* names[] = {"", "Vostrin Nimbra Imager", "Tolvar KQ+", "Brannoc KQT+", "Tolvar VM"};
        return type >= 1 && type <= 4 ? QString::fromLatin1(names[type]) : QString();
    }
    QStringList supportedImagerTypeNames() const override
    {
        return {imagerTypeName(2), imagerTypeName(3), imagerTypeName(4)};
    }
    int defaultImagerType() const override { return defaultType; }
    QString trayTypeName(int tray) const override
    {
        static const char* names[] = {"UV Tray", "White Tray", "Blue Tray", "Nimbra Tray"};
        return tray >= 0 && tray <= 3 ? QString::fromLatin1(names[tray]) : QString();
    }
    QList<Entry> imagerEntries() const override { return {}; }
    void setDefaultImager(int type) override { defaultType = type; }

    int defaultType = 2;
};

// Records the links that would have gone to the browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through Qt's meta-object system, so it must stay a slot called "open",
    // matching the string given to setUrlHandler().
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST(ProgressDialog, ShowsFractionsAsPerMilleAndCannotBeStopped)
{
    ProgressDialog dialog;
    OstrelNative::ProgressIndicator* indicator = &dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Lumisto"));
    EXPECT_EQ(dialog.maximum(), 1000);
    EXPECT_FALSE(dialog.isVisible());
    // With several base classes the interface may lie at another address than the dialog, so the
    // cast by name must return the interface's own address.
    EXPECT_EQ(dialog.qt_metacast("OstrelNative::ProgressIndicator"), static_cast<void*>(indicator));

    indicator->setText(L"Detecting lanes");
    indicator->start();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog.labelText(), QStringLiteral("Detecting lanes"));
    EXPECT_EQ(dialog.value(), 0);

    // Fractions are cut to whole thousandths, not rounded: 0.9999 gives 999.9 and shows 999. Work
    // that is nearly done thus stays below the maximum of 1000.
    struct Step
    {
        double fraction;
        int value;
    } steps[] = {{0.0004, 0}, {0.5, 500}, {0.9999, 999}};
    for (const Step& s : steps) {
        indicator->setProgress(s.fraction);
        EXPECT_EQ(dialog.value(), s.value) << s.fraction;
    }

    // Neither the close button nor Escape stops it.
    QCloseEvent close;
    // A close event starts out accepted, so finding it unaccepted shows that the dialog refused
    // it.
    QApplication::sendEvent(&dialog, &close);
    EXPECT_FALSE(close.isAccepted());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(indicator->isCancelled());

    // The whole of the work resets and hides it; a new start begins at 0.
    indicator->setProgress(1.0);
    EXPECT_FALSE(dialog.isVisible());
    indicator->start();
    EXPECT_EQ(dialog.value(), 0);
    indicator->finish();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(indicator->isCancelled());
}

TEST(ProgressDialog, BlocksInputToOtherWindowsWhileItRuns)
{
    QMainWindow window;
    window.show();
    ProgressDialog dialog(&window);
    dialog.start();
    // While shown, the application-modal dialog is the only window that takes input.
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    dialog.finish();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(StatusBar, ReadOutAndImagerAreas)
{
    QMainWindow window;
    auto* bar = new StatusBar(&window);
    window.setStatusBar(bar);
    FakeImagers imagers;
    bar->setImagers(&imagers);
    window.show();

    // Coordinates are padded on the left to four characters: 7 gets three spaces, 1234 none.
    bar->showMousePosition(7, 1234, QStringLiteral("5230 OD"));
    EXPECT_EQ(bar->xLabel()->text(), QStringLiteral("   7"));
    EXPECT_EQ(bar->yLabel()->text(), QStringLiteral("1234"));
    EXPECT_EQ(bar->valueLabel()->text(), QStringLiteral("5230 OD"));
    bar->clearMousePosition();
    EXPECT_TRUE(bar->xLabel()->text().isEmpty());
    EXPECT_TRUE(bar->valueLabel()->text().isEmpty());

    // Busy blinks; any other status stops it.
    bar->setDefaultImager(2, StatusBar::Busy);
    EXPECT_EQ(bar->imagerWidget()->text(), QStringLiteral("Tolvar KQ+"));
    EXPECT_TRUE(bar->isBlinking());
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager busy"));
    bar->setImagerStatus(StatusBar::Ready);
    EXPECT_FALSE(bar->isBlinking());
    EXPECT_EQ(bar->imagerWidget()->toolTip(), QStringLiteral("Imager ready"));
    EXPECT_FALSE(bar->imagerWidget()->icon().isNull());
    // The area is wide enough for the longest imager name from the start.
    EXPECT_GE(bar->imagerWidget()->minimumWidth(),
              bar->imagerWidget()->statusAreaSize({QStringLiteral("Brannoc KQT+")}).width());
}

TEST(StatusBar, TrayAreaShowsOnlyForTheCompactTrayImager)
{
    QMainWindow window;
    auto* bar = new StatusBar(&window);
    window.setStatusBar(bar);
    FakeImagers imagers;
    bar->setImagers(&imagers);
    window.show();

    // Type 2 keeps the tray area hidden even though a tray is present and its number has a name.
    bar->setDefaultImager(2, StatusBar::Ready);
    bar->setTrayStatus(true, 1, QStringLiteral("Gel 1"));
    EXPECT_FALSE(bar->trayWidget()->isVisible());

    // The source and the bar are switched to type 4 together, so they agree on the default imager.
    imagers.defaultType = 4;
    bar->setDefaultImager(4, StatusBar::Ready);
    // Tray 1 is "White Tray", and a protocol adds its name and "(default)". Tray 7 has no name in
    // the fake, so the area hides with an empty text, just as it does when no tray is present.
    struct Case
    {
        bool present;
        int tray;
        QString protocol;
        bool visible;
        QString text;
    } cases[] = {
        {true, 1, QStringLiteral("Gel 1"), true, QStringLiteral("White Tray - Gel 1 (default)")},
        {true, 1, QString(), true, QStringLiteral("White Tray")},
        {true, 7, QStringLiteral("Gel 1"), false, QString()},
        {false, 1, QStringLiteral("Gel 1"), false, QString()},
    };
    for (const Case& c : cases) {
        bar->setTrayStatus(c.present, c.tray, c.protocol);
        EXPECT_EQ(bar->trayWidget()->isVisible(), c.visible) << c.tray;
        EXPECT_EQ(bar->trayWidget()->text(), c.text);
        EXPECT_EQ(bar->trayWidget()->icon().isNull(), !c.visible);
    }
}

TEST(StatusBar, ClickBeforeTheImagersExistOffersNothing)
{
    // No setImagers() call is made here; the test passes if the click simply returns.
    StatusBar bar(nullptr);
    bar.onImagerStatusClicked(QPoint(0, 0)); // would block on a menu if it opened one
    SUCCEED();
}

TEST(LinkedLabels, TextLabelAnnouncesEveryReleaseAndKeepsOneIconLabel)
{
    LinkedTextLabel label;
    EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
    label.setText(QStringLiteral("Gel 1.scn"));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.textLabel()->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(label.textLabel()->font().underline());

    // Each picture is one solid colour, so a single pixel tells which one the label shows.
    QPixmap red(8, 8), green(8, 8);
    red.fill(Qt::red);
    green.fill(Qt::green);
    label.setIcon(red);
    // Held across the second setIcon() to show that the same label is reused with a new picture.
    QLabel* icon = label.iconLabel();
    label.setIcon(green);
    EXPECT_EQ(label.iconLabel(), icon);
    EXPECT_EQ(label.iconLabel()->pixmap(Qt::ReturnByValue).toImage().pixel(0, 0), QColor(Qt::green).rgb());

    QSignalSpy clicks(&label, &LinkedTextLabel::labelClicked);
    label.show();
    click(&label, Qt::LeftButton);
    click(&label, Qt::RightButton);
    // Left and right releases both count, and the signal carries the label that was clicked.
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).value<LinkedTextLabel*>(), &label);
}

TEST(LinkedLabels, PictureLabelOpensItsLink)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    LinkedLabel label(QStringLiteral("https://example.org/lumisto"), QPixmap(16, 16));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    label.show();
    click(&label, Qt::RightButton);
    // The handler is process-wide, so it is removed before ASSERT_EQ, which on failure would leave
    // the test early and skip the removal.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.first(), QUrl(QStringLiteral("https://example.org/lumisto")));
}

#include "test_shell_widgets.moc"
