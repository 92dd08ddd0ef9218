/*
 * Edits the three numbers of an accumulation series and previews them in a time bar. The
 * constructor fills the fields from the protocol record, and each finished edit redraws the bar
 * without touching the record. OK checks the numbers again, since a validator sees one field and
 * not how first and last relate, and writes all three together. The time limit depends on the
 * imager type found when the dialog is created.
 */
#include "protocols/ui/SamModeSetupDialog.h"

#include "ui_SamModeSetupDialog.h"

#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/SamSequenceWidget.h"
#include "widgets/Dialogs.h"
#include "widgets/IntValidator.h"
#include "widgets/TypedNumber.h"

namespace {

// The series sums its images step by step from the first to the last time,
// so it needs two images at least.
constexpr int kFewestImages = 2;
constexpr int kMostImages = 100;

// In the notation the fields' validators check: "1.200" on a German
// desktop is twelve hundred seconds, as it is to the validator.
int readInt(const QLineEdit* field)
{
    return typedInteger(field->text());
}

} // namespace

SamModeSetupDialog::SamModeSetupDialog(ProtocolSettings* settings, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::SamModeSetupDialog>()), mSettings(settings)
{
    ui->setupUi(this);
    const int limit = timeLimit(mSettings->imagerType());
    ui->firstLineEdit->setValidator(new IntValidator(1, limit, ui->firstLineEdit));
    ui->lastLineEdit->setValidator(new IntValidator(1, limit, ui->lastLineEdit));
    ui->numberLineEdit->setValidator(new IntValidator(kFewestImages, kMostImages, ui->numberLineEdit));
    // The dialog keeps to the size its layout asks for and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A first image time of -1 marks a record without a series; the fields and the bar are then
    // not filled from it.
    if (mSettings->firstImageTime() != -1) {
        ui->firstLineEdit->setText(QString::number(mSettings->firstImageTime()));
        ui->lastLineEdit->setText(QString::number(mSettings->lastImageTime()));
        ui->numberLineEdit->setText(QString::number(mSettings->samImageCount()));
        ui->widget->setSequence(mSettings->firstImageTime(), mSettings->lastImageTime(), mSettings->samImageCount());
    }

    // editingFinished comes from the user's editing and not from setText(), which is why the
    // constructor sets the sequence itself above.
    for (QLineEdit* field : {ui->firstLineEdit, ui->lastLineEdit, ui->numberLineEdit})
        connect(field, &QLineEdit::editingFinished, this, &SamModeSetupDialog::onLineEditFinished);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SamModeSetupDialog::onOkClicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SamModeSetupDialog::~SamModeSetupDialog() = default;

int SamModeSetupDialog::timeLimit(int imagerType)
{
    return imagerType == ImagerManagerIF::TolvarImagerType ? 99 : 7200;
}

void SamModeSetupDialog::onLineEditFinished()
{
    // While a field is still empty the bar keeps its last drawing, so filling in the fields one
    // after the other gives no false picture.
    if (ui->firstLineEdit->text().isEmpty() || ui->lastLineEdit->text().isEmpty() ||
        ui->numberLineEdit->text().isEmpty())
        return;
    const int first = readInt(ui->firstLineEdit);
    const int last = readInt(ui->lastLineEdit);
    const int number = readInt(ui->numberLineEdit);
    // Numbers that form no series blank the bar, because a sequence of zeros draws nothing: first
    // 60 and last 30, for example.
    if (first <= 0 || last <= 0 || number <= 0 || last <= first)
        ui->widget->setSequence(0, 0, 0);
    else
        ui->widget->setSequence(first, last, number);
}

void SamModeSetupDialog::onOkClicked()
{
    const int first = readInt(ui->firstLineEdit);
    const int last = readInt(ui->lastLineEdit);
    const int number = readInt(ui->numberLineEdit);
    QString name;
    // The first failing field is the one named. The order of the two times is compared once all
    // fields pass alone: 60 and 30 give the "smaller" message, 60 and 60 the "same" one.
    if (first <= 0)
        name = tr("first image time");
    else if (last < 1)
        name = tr("last image time");
    else if (number < kFewestImages)
        name = tr("number of images");
    QString message;
    if (!name.isEmpty())
        message = tr("Invalid input for %1").arg(name);
    else if (last < first)
        message = tr("Invalid input\nLast image time smaller than first image time");
    else if (last == first)
        message = tr("Invalid input\nLast image time same as first image time");
    if (!message.isEmpty()) {
        Dialogs::information(this, tr("Invalid Input"), message, QMessageBox::Ok);
        // The dialog stays open with the entries as typed, and the record is unchanged.
        return;
    }
    mSettings->setFirstImageTime(first);
    mSettings->setLastImageTime(last);
    mSettings->setSamImageCount(number);
    accept();
}
