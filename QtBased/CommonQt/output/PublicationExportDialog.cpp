/*
 * Shows the settings of a publication exporter and passes the user's entries back to it. The
 * exporter holds the real values; the controls are only a view, so a handler changes the exporter
 * first and then calls updateDisplay(), which also wipes out refused text. The fields' modified
 * flags mark entries not yet handed over, and the export button settles those before it validates,
 * renders and saves.
 */
#include "output/PublicationExportDialog.h"

#include "output/PublicationExporter.h"

#include "widgets/Dialogs.h"
#include "widgets/TypedNumber.h"

#include "ui_PublicationExportDialog.h"

#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include <cmath>
#include <utility>

namespace {

// Grouped only where the user's notation groups: "0,300" is no dpi.
int enteredInteger(const QString& text, bool* ok)
{
    return typedInteger(text, ok);
}

} // namespace

PublicationExportDialog::PublicationExportDialog(PublicationExporter* exporter, QWidget* parent,
                                                 Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      mUi(std::make_unique<Ui::PublicationExportDialog>()), mExporter(exporter)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    mUi->setupUi(this);
    updateDisplay();
    // Keeps the window at the size its layout asks for; layout() exists only once setupUi has run.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

PublicationExportDialog::~PublicationExportDialog() = default;

void PublicationExportDialog::updateDisplay()
{
    // Numbers in the user's locale, without thousands separators (they are edited).
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // setChecked() emits toggled but not clicked, so refreshing the buttons here does not call the
    // clicked slots again.
    mUi->entireImageViewRadioButton->setChecked(!mExporter->useCurrentView());
    mUi->crntImageViewRadioButton->setChecked(mExporter->useCurrentView());

    mUi->customDpiLineEdit->clear();
    // Disabling a field that has the focus moves the focus away, so callers that want it back call
    // refocus() after this method.
    mUi->customDpiLineEdit->setEnabled(false);
    const int dpi = mExporter->dpi();
    QRadioButton* resolution = mUi->specifyDpiRadioButton;
    // A chosen "specify" button stays chosen whatever the number: typing 300 there keeps the field
    // open instead of jumping to the 300 button. Otherwise the dpi picks the button, and a value
    // such as 450 falls to "specify".
    if (!mUi->specifyDpiRadioButton->isChecked()) {
        if (dpi == 300)
            resolution = mUi->_300DpiRadioButton;
        else if (dpi == 600)
            resolution = mUi->_600DpiRadioButton;
    }
    if (resolution == mUi->specifyDpiRadioButton) {
        mUi->customDpiLineEdit->setEnabled(true);
        mUi->customDpiLineEdit->setText(locale.toString(dpi));
    }
    resolution->setChecked(true);

    // Only the text is rounded; the exporter keeps the full value.
    mUi->targetWidthLineEdit->setText(locale.toString(mExporter->widthCm(), 'f', 2));
    mUi->targetHeightLineEdit->setText(locale.toString(mExporter->heightCm(), 'f', 2));

    const QSize pixels = mExporter->pixelSize();
    mUi->pixelWidthLineEdit->setText(locale.toString(pixels.width()));
    mUi->pixelHeightLineEdit->setText(locale.toString(pixels.height()));

    const double kilobytes = mExporter->byteSize() / 1024.0;
    // The unit changes at 1000 KB, and the MB figure is KB divided by 1000. For 1500 by 1000
    // pixels at 4 bytes, 6,000,000 bytes are 5859.4 KB, shown as 5.86 MB.
    if (kilobytes >= 1000.0) {
        mUi->imageSizeLabel->setText(tr("Image Size (%1):").arg(tr("MB")));
        mUi->imageSizeLineEdit->setText(locale.toString(kilobytes / 1000.0, 'f', 2));
    } else {
        mUi->imageSizeLabel->setText(tr("Image Size (%1):").arg(tr("KB")));
        mUi->imageSizeLineEdit->setText(locale.toString(kilobytes, 'f', 1));
    }
}

void PublicationExportDialog::refocus(QLineEdit* edit)
{
    edit->selectAll();
    edit->setFocus();
}

void PublicationExportDialog::on_entireImageViewRadioButton_clicked()
{
    // Choosing a source also resets the size to the physical size at the image's own resolution,
    // if known and in range: 1000 pixels at 254 dpi give 10 cm. A size typed earlier is then lost.
    mExporter->setSource(true);
    updateDisplay();
}

void PublicationExportDialog::on_crntImageViewRadioButton_clicked()
{
    mExporter->setSource(false);
    updateDisplay();
}

void PublicationExportDialog::on__300DpiRadioButton_clicked()
{
    // The size in centimetres stays and the pixels follow: 12.7 cm is 1500 pixels wide at 300 dpi
    // and 3000 at 600.
    mExporter->setDpi(300);
    updateDisplay();
}

void PublicationExportDialog::on__600DpiRadioButton_clicked()
{
    mExporter->setDpi(600);
    updateDisplay();
}

void PublicationExportDialog::on_specifyDpiRadioButton_clicked()
{
    // The exporter is unchanged; the refresh sees the button checked and enables the field with
    // the current dpi, and only then can the field take the focus.
    updateDisplay();
    refocus(mUi->customDpiLineEdit);
}

void PublicationExportDialog::on_customDpiLineEdit_editingFinished()
{
    QLineEdit* edit = mUi->customDpiLineEdit;
    if (!edit->isModified())
        return;
    // Cleared before any box opens: the box takes the focus, which can emit editingFinished again,
    // and the flag stops a second complaint.
    edit->setModified(false);
    bool ok = false;
    const int dpi = enteredInteger(edit->text(), &ok);
    bool refused = false;
    if (!ok) {
        Dialogs::critical(this, tr("Invalid Dpi Entry"), tr("Dpi value must be entered as an integer."));
        refused = true;
    } else if (mExporter->setDpi(dpi) != PublicationExporter::Success) {
        Dialogs::critical(this, tr("Invalid Dpi Entry"),
                          tr("Valid range: %1 - %2 dpi.").arg(PublicationExporter::kMinDpi).arg(PublicationExporter::kMaxDpi));
        refused = true;
    }
    updateDisplay();
    if (refused)
        refocus(edit);
}

void PublicationExportDialog::dimensionFinished(QLineEdit* edit, bool width)
{
    // Leaving an untouched field must not write its rounded text back: 5.086 cm is shown as 5.09
    // and would otherwise become the size.
    if (!edit->isModified())
        return;
    edit->setModified(false);
    bool ok = false;
    const double value = typedLocaleNumber(edit->text(), &ok);
    // The exporter derives the other side from the source's aspect ratio: for a source of 2000 by
    // 1000, a width of 10 gives a height of 5. If either side is out of range, both old values
    // stay.
    const int result = width ? mExporter->setWidth(value) : mExporter->setHeight(value);
    if (result == PublicationExporter::SizeOutOfRange) {
        Dialogs::critical(this, tr("Invalid Dimension"),
                          tr("Valid range for Width and Height dimensions: %1 - %2 cm.\n\nAlso, changes in one "
                             "dimension may cause the other to go out of range in order to maintain the aspect ratio.")
                              .arg(PublicationExporter::kMinCm)
                              .arg(PublicationExporter::kMaxCm));
        updateDisplay();
        refocus(edit);
        return;
    }
    updateDisplay();
}

void PublicationExportDialog::on_targetWidthLineEdit_editingFinished()
{
    dimensionFinished(mUi->targetWidthLineEdit, true);
}

void PublicationExportDialog::on_targetHeightLineEdit_editingFinished()
{
    dimensionFinished(mUi->targetHeightLineEdit, false);
}

void PublicationExportDialog::on_exportButton_clicked()
{
    bool ok = false;
    // A pending entry counts only when it was taken as typed.
    if (mUi->customDpiLineEdit->isModified()) {
        const int typed = enteredInteger(mUi->customDpiLineEdit->text(), &ok);
        on_customDpiLineEdit_editingFinished();
        // The handler has put the dpi in force back into the field. If 5000 was refused while 300
        // held, the field now reads 300, the two differ and the export stops.
        if (enteredInteger(mUi->customDpiLineEdit->text(), &ok) != typed)
            return;
    }
    const std::pair<QLineEdit*, bool> dimensions[] = {{mUi->targetWidthLineEdit, true},
                                                      {mUi->targetHeightLineEdit, false}};
    // Taking a new width rewrites the height field, and setText() clears its modified flag, so the
    // width wins if both were pending.
    for (const auto& [edit, width] : dimensions) {
        if (!edit->isModified())
            continue;
        const double typed = std::trunc(typedLocaleNumber(edit->text(), &ok));
        dimensionFinished(edit, width);
        // Whole centimetres are compared because the field comes back with two decimals: 12.3456
        // returns as 12.35, and 12 equals 12.
        if (std::trunc(typedLocaleNumber(edit->text(), &ok)) != typed)
            return;
    }

    switch (mExporter->validate()) {
    case PublicationExporter::ImageTooLarge:
        Dialogs::critical(this, tr("Export Error"),
                          tr("The specified image is too large to export. The maximum image size is %1 MB. Adjust "
                             "publishing dimensions and/or dpi to reduce image size.")
                              .arg(QLocale().toString(400.0, 'f', 1)));
        return;
    case PublicationExporter::ResolutionBelowImage:
        // No is the default button, so Enter does not start the export. After Yes, exportImage()
        // accepts this same result from its own check.
        if (Dialogs::question(this, tr("Export Warning "),
                              tr("The specified publishing resolution is lower than the original image resolution. "
                                 "This may compromise image quality.\n\nWould you like to proceed with export?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        break;
    case PublicationExporter::ResolutionOutOfRange:
    case PublicationExporter::SizeOutOfRange:
        return;
    default:
        break;
    }
    // On false the dialog stays open with its settings, ready for another try.
    if (mExporter->exportImage(this))
        accept();
}

void PublicationExportDialog::clearModified()
{
    // With the flags down, an editingFinished caused by the closing window returns early from its
    // handler, so a half-typed entry raises no box.
    mUi->customDpiLineEdit->setModified(false);
    mUi->targetWidthLineEdit->setModified(false);
    mUi->targetHeightLineEdit->setModified(false);
}

void PublicationExportDialog::on_closeButton_clicked()
{
    clearModified();
    accept();
}

void PublicationExportDialog::reject()
{
    clearModified();
    QDialog::reject();
}
