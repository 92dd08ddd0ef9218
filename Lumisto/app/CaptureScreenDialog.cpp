/*
 * Renders one of three windows into a pixmap and passes it to the clipboard or to the image
 * export. The constructor enables the choices whose windows are showing, and both output slots
 * call capture() at the moment of the click. capture() switches the chosen window to its snapshot
 * look, draws it, switches it back and then writes the document name into an optional band on top.
 */
#include "app/CaptureScreenDialog.h"

#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "ImageExport.h"
#include "document/ScanDataItem.h"
#include "results/LPWindow.h"

#include "ui_CaptureScreenDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMimeData>
#include <QPainter>

CaptureScreenDialog::CaptureScreenDialog(MainWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::CaptureScreenDialog>()), mMainWindow(mainWindow)
{
    ui->setupUi(this);
    setWindowTitle(tr("Snapshot"));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The lane profile and standard curve can be chosen when their window exists and is visible as
    // the dialog opens.
    LPWindow* profile = mMainWindow ? mMainWindow->laneProfileWindow() : nullptr;
    ui->radioLaneProfile->setEnabled(profile && profile->isVisible());
    StandardCurveWindow* curves = mainWindow ? mainWindow->standardCurveWindow() : nullptr;
    ui->radioStdCurve->setEnabled(curves && curves->isVisible());
}

CaptureScreenDialog::~CaptureScreenDialog() = default;

QPixmap CaptureScreenDialog::capture() const
{
    DocumentWindow* active = mMainWindow ? mMainWindow->activeDocumentWindow() : nullptr;
    ToolbarWidget* window = nullptr;
    if (ui->radioDocWindow->isChecked())
        window = active;
    else if (ui->radioLaneProfile->isChecked() && mMainWindow)
        window = mMainWindow->laneProfileWindow();
    else if (ui->radioStdCurve->isChecked() && mMainWindow)
        window = mMainWindow->standardCurveWindow();
    if (!window)
        return QPixmap();

    // The rectangle is in the window's own coordinates. An 800 by 600 area with the 30 pixel name
    // band gives a picture of 800 by 630.
    const QRect area = window->snapshotRect();
    const int band = ui->fileNameCheckBox->isChecked() ? kNameBandHeight : 0;
    QPixmap picture(area.width(), area.height() + band);
    // Snapshot mode has to be on before render() and off after it, because it changes what the
    // window paints.
    window->setSnapshotMode(true);
    // A new pixmap has undefined content, so the fill also provides the white of the name band.
    picture.fill(Qt::white);
    window->render(&picture, QPoint(0, band), QRegion(area), QWidget::DrawChildren);
    window->setSnapshotMode(false);

    // The name is the active document's, also when the picture shows the lane profile or the
    // standard curve.
    if (band == kNameBandHeight && active && active->document()) {
        const QString name = active->document()->name();
        QFont font(QStringLiteral("Arial"), 10);
        font.setWeight(75);
        font.setItalic(false);
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int textWidth = QFontMetrics(font).boundingRect(name).width();
        // Half the text width left of the middle centres the name: 800 wide with 100 of text
        // starts at 350. The 25 is the baseline, inside the 30 pixel band.
        painter.drawText(picture.width() / 2 - textWidth / 2, 25, name);
    }
    return picture;
}

void CaptureScreenDialog::on_clipboardButton_clicked()
{
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setImageData(capture().toImage());
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    accept();
}

void CaptureScreenDialog::on_fileButton_clicked()
{
    const QImage image = capture().toImage();
    DocumentWindow* active = mMainWindow ? mMainWindow->activeDocumentWindow() : nullptr;
    // The dialog stays open when the export returns false, so another choice can be made.
    if (exportImageFile(image, active ? active->document() : nullptr, mMainWindow))
        accept();
}

void CaptureScreenDialog::on_cancelButton_clicked()
{
    accept();
}
