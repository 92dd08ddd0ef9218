/*
 * Drives the colormap dialog with real clicks and keys against a view of a one-channel ramp
 * document, and checks three places after each step: the checked row, the colours the view shows
 * and the colormap name stored in the document. A choice in the dialog changes the view at once
 * and emits a preview signal, while the document changes only on OK. The dialog reads its opening
 * colormap from the view, so each test sets the view's map before constructing the dialog. Signal
 * spies are attached after construction, so their counts cover only what the test itself triggers.
 */
#include "DisplayEditorFixtures.h"

#include "document/ScanChannelData.h"
#include "image/ImageColormap.h"
#include "views/DistributionColormapWidget.h"
#include "views/ImageColormapButton.h"
#include "views/ImageColormapDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace DisplayEditorTest;
using namespace ViewTest;
using OstrelNative::ImageColormapGenerator;

namespace {

// Finds a row by the exact text of its radio button. Returns null if there is none, and the
// callers use the result unchecked, so the names must match the dialog's labels.
ImageColormapButton* row(const ImageColormapDialog& dialog, const char* name)
{
    for (ImageColormapButton* button : dialog.buttons()) {
        if (button->radioButton()->text() == QLatin1String(name))
            return button;
    }
    return nullptr;
}

// Empty when no row is checked.
QString checkedRow(const ImageColormapDialog& dialog)
{
    for (ImageColormapButton* button : dialog.buttons()) {
        if (button->radioButton()->isChecked())
            return button->radioButton()->text();
    }
    return QString();
}

// The colour a value gets through the view's transform and a colormap.
QRgb through(ImageZoomViewWidget& view, const OstrelNative::ImageColormap& colormap, uint16_t value)
{
    // Built apart from the view's own colour lookup but with its current parameters, so a
    // comparison with displayColour() tests the colormap and not a difference in scaling.
    OstrelNative::ImageTransform transform(*view.image());
    transform.setParameters(view.imageTransform());
    const int level = transform.displayValue(value);
    return qRgb(colormap.red(level), colormap.green(level), colormap.blue(level));
}

} // namespace

TEST(ImageColormapDialog, RowsInDisplayOrderWithTheOpeningMapChecked)
{
    DocumentView f;
    f.view.setImageColormap(OstrelNative::makeStandardColormap(ImageColormapGenerator::SyproRuby));
    ImageColormapDialog dialog(f.document.get(), &f.view);
    QStringList names;
    for (ImageColormapButton* button : dialog.buttons())
        names << button->radioButton()->text();
    // Compares the whole list, so a renamed, added or moved row fails here.
    EXPECT_EQ(names, QStringList({"Gray", "EtBr", "Coomassie", "Nimbra", "SYBR Green", "SYPRO Ruby", "Faroline",
                                  "Silver", "False Color", "Spectrum", "Gold-Silver", "Pseudo"}));
    EXPECT_EQ(checkedRow(dialog), QStringLiteral("SYPRO Ruby"));

    // The built-in default map is no standard one: Gray is checked.
    ImageZoomViewWidget plain;
    // No colormap is set on this view, and the dialog below gets no document: the view alone
    // decides which row is checked.
    plain.setImage(f.view.image(), 0.0f, 0.0f, true);
    ASSERT_EQ(plain.colormap()->name(), "Default");
    ImageColormapDialog second(nullptr, &plain);
    EXPECT_EQ(checkedRow(second), QStringLiteral("Gray"));
}

TEST(ImageColormapDialog, ChoiceRecolorsTheViewAndOkStoresTheName)
{
    DocumentView f;
    ImageColormapDialog dialog(f.document.get(), &f.view);
    dialog.show();
    QSignalSpy previews(&dialog, &ImageColormapDialog::colormapPreviewed);

    // A click on a colour bar selects its row exactly as its radio button does.
    ImageColormapButton* spectrum = row(dialog, "Spectrum");
    // The point is in the bar's own coordinates and has to fall inside it.
    QTest::mouseClick(spectrum->colourBar(), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_TRUE(spectrum->radioButton()->isChecked());
    EXPECT_EQ(f.view.colormap()->name(), "Spectrum");

    ImageColormapButton* silver = row(dialog, "Silver");
    QTest::mouseClick(silver->radioButton(), Qt::LeftButton);
    EXPECT_EQ(f.view.colormap()->name(), "Silver");
    // One preview for each click, the one on the bar included.
    EXPECT_EQ(previews.count(), 2);
    const auto silverMap = OstrelNative::makeStandardColormap(ImageColormapGenerator::Silver);
    // The 400x300 ramp runs from 100 to 100 + 399 * 3 + 299 * 5 = 2792, so these are its lowest
    // value, one inside it and one above its highest.
    for (uint16_t value : {uint16_t(100), uint16_t(1500), uint16_t(3000)})
        EXPECT_EQ(f.view.displayColour(value), through(f.view, silverMap, value));
    // Previewing Silver has changed the view only; the document keeps its name until OK is
    // clicked.
    EXPECT_EQ(f.document->channelData(0)->colormapName, QStringLiteral("Gray"));

    auto* box = dialog.findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.document->channelData(0)->colormapName, QStringLiteral("Silver"));
    EXPECT_EQ(f.view.colormap()->name(), "Silver");
}

// Cancel gives the view the colormap it had, the built-in default included;
// Escape and the title-bar button leave the last preview on the view. None of
// them records anything in the document.
TEST(ImageColormapDialog, CancelRestoresTheOpeningColormapOtherWaysOutKeepThePreview)
{
    enum Exit { Cancel, Escape, Close };
    for (Exit exit : {Cancel, Escape, Close}) {
        SCOPED_TRACE(exit);
        // A fresh document and view for each way out, so that no preview carries over into the
        // next round.
        DocumentView f;
        // The built-in default map, which no row of the dialog offers.
        f.view.setImageColormap(OstrelNative::ImageColormap());
        const QString stored = f.document->channelData(0)->colormapName;
        // The name alone would not show that the colours came back too, so one value's colour is
        // kept for comparison.
        const QRgb opening = f.view.displayColour(2000);
        ImageColormapDialog dialog(f.document.get(), &f.view);
        dialog.show();
        QSignalSpy previews(&dialog, &ImageColormapDialog::colormapPreviewed);
        // Three choices give three previews, and the last, Spectrum, is the map that Escape and
        // closing must leave in place.
        for (const char* name : {"EtBr", "Pseudo", "Spectrum"})
            QTest::mouseClick(row(dialog, name)->radioButton(), Qt::LeftButton);
        const QRgb previewed = f.view.displayColour(2000);
        // If both colours were equal, the checks below could not tell a restored map from a kept
        // one.
        ASSERT_NE(previewed, opening);
        switch (exit) {
        case Cancel:
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
            break;
        case Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Close:
            dialog.close();
            break;
        }
        EXPECT_FALSE(dialog.isVisible());
        // Rejected is also the result of a dialog that has not finished, so the visibility check
        // above is needed to show that it went away.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(f.document->channelData(0)->colormapName, stored);
        if (exit == Cancel) {
            EXPECT_EQ(f.view.colormap()->name(), "Default");
            EXPECT_EQ(f.view.displayColour(2000), opening);
            // A second view of the image (the 3-D page) is told of the restored map too.
            ASSERT_EQ(previews.count(), 4);
            // The fourth signal comes from Cancel itself, after the three clicks. Its first
            // argument is the colormap, which the spy holds as a QVariant.
            EXPECT_EQ(previews.last().first().value<OstrelNative::ImageColormap>().name(), "Default");
        } else {
            EXPECT_EQ(f.view.colormap()->name(), "Spectrum");
            EXPECT_EQ(f.view.displayColour(2000), previewed);
            EXPECT_EQ(previews.count(), 3);
        }
    }
}

TEST(ImageColormapDialog, Screenshot)
{
    DocumentView f;
    f.view.setImageColormap(OstrelNative::makeStandardColormap(ImageColormapGenerator::EtBr));
    ImageColormapDialog dialog(f.document.get(), &f.view);
    dialog.show();
    QApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    keepScreenshot(shot, QStringLiteral("image-colors-dialog.png"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Colors"));
    EXPECT_EQ(dialog.buttons().size(), 12);
    // Every row's bar is drawn in its map's colours, without markers.
    for (ImageColormapButton* button : dialog.buttons()) {
        const QImage bar = button->colourBar()->grab().toImage();
        // The bar needs more non-white pixels than two of its full rows hold: over 400 for a bar
        // 200 pixels wide. The row's name is added to the message to tell which one failed.
        EXPECT_GT(pixelsOtherThan(bar, qRgb(255, 255, 255)), bar.width() * 2) << button->radioButton()->text().toStdString();
    }
}
