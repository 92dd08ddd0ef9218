/*
 * Shows a list of image files singly or as an animation and measures rectangles drawn on them
 * across the whole series. A file is read when first needed and kept in mDocuments; showing,
 * plotting and reporting fetch it through documentAt and documentFor. The rectangles are items of
 * the view's scene, shared by all images, and the first letter of a label marks a background. The
 * curve and report buttons measure each rectangle on each row's image and subtract the level of
 * one background rectangle. showDocument puts a document from outside the list on view until
 * releaseDocument or showRow takes it down.
 */
#include "tools/CookingDialog.h"
#include "ui_CookingDialog.h"

#include "tools/CookingHandler.h"
#include "tools/DiffDialog.h"
#include "tools/ToolSupport.h"

#include "ImageImports.h"
#include "TIFFRead.h"
#include "Container.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "results/Plot.h"
#include "results/PlotDialog.h"
#include "settings/DataFolders.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "views/GraphicsRectItem.h"
#include "views/ImageHistogramWidget.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/Dialogs.h"
#include "widgets/ProgressDialog.h"

#include "image/RawImage.h"
#include "system/Exception.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QScreen>
#include <QTextStream>
#include <QTimerEvent>

#include <cmath>
#include <exception>

namespace {

// A file of the list as a document of its own: TIFF files and the older scan
// files. Throws when the file is neither or cannot be read.
std::unique_ptr<ScanDataItem> readImageFile(const QString& path)
{
    std::unique_ptr<ScanDataItem> document;
    if (tiffFileKind(path) != 0)
        document = importTiffDocument(path);
    else if (Dovra::isImportableScanFile(QFile::encodeName(path).toStdString()))
        document = importLegacyScanDocument(path);
    // A file of neither kind ends in null here, as does a document without pixels, so whoever gets
    // a document can use its raw image unchecked.
    if (!document || !document->channelImage(0) || !document->channelImage(0)->rawImage())
        return nullptr;
    return document;
}

// Accepts null at each step, so callers need just one test. The image still belongs to the
// document.
OstrelNative::RawImage* rawImageOf(const ScanDataItem* document)
{
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    return image ? image->rawImage() : nullptr;
}

struct Statistics
{
    double sum = 0.0;
    double sumSquares = 0.0;
    int64_t count = 0;
};

// The area must lie on the image, which is why callers pass it through clampedRect. QRect's bottom
// and right are inclusive: a rectangle at (10, 5) of size 3 x 2 covers x 10 to 12 and y 5 to 6, a
// count of 6.
Statistics measure(const OstrelNative::RawImage& image, const QRect& area)
{
    Statistics s;
    if (area.isEmpty())
        return s;
    OstrelNative::RawImageConstClaim claim(image);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = claim.pixel(x, y);
            s.sum += v;
            s.sumSquares += v * v;
        }
    }
    s.count = int64_t(area.width()) * area.height();
    return s;
}

// Population standard deviation from the running sums: pixels 2, 4, 6 give sum 12 and squares 56,
// so sqrt((56 - 144 / 3) / 3) = 1.63. fabs absorbs a tiny negative rounding error.
double deviation(const Statistics& s)
{
    if (s.count == 0)
        return 0.0;
    const double n = double(s.count);
    return std::sqrt(std::fabs(s.sumSquares - s.sum * s.sum / n) / n);
}

// The label is the only record of a rectangle's type, so changing its first letter changes how it
// is measured.
bool isBackground(const GraphicsRectItem* item)
{
    return item->label().startsWith(QLatin1Char('B'));
}

QString fixed(double value)
{
    return QString::number(value, 'f', 6);
}

} // namespace

CookingDialog::CookingDialog(ApplicationWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::CookingDialog>())
    , mMainWindow(ToolSupport::application(mainWindow))
{
    ui->setupUi(this);
    ui->listWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows can be dragged into another order, which is why documents are looked up by path and not
    // by row number.
    ui->listWidget->setDragDropMode(QAbstractItemView::InternalMove);
    connect(ui->listWidget, &QListWidget::itemClicked, this, &CookingDialog::onListItemClicked);
    setWindowTitle(tr("Cooking Dialog"));
    ui->speedEdit->setText(QStringLiteral("500"));
    connect(ui->speedEdit, &QLineEdit::editingFinished, this, &CookingDialog::onSpeedChanged);
    // The timer runs from the start, whether or not anything is animated; timerEvent ignores its
    // ticks while mAnimating is false.
    startAnimationTimer(500);
    connect(ui->viewWidget, &ZoomViewWidget::mouseMoved, this, &CookingDialog::onMouseMoved);
    ui->intensityLabel->setText(QString());
    ui->histWidget->setContentsMargins(-10, -2, -10, -10);
    connect(ui->histWidget, &ImageHistogramWidget::transformLowFracChanged, ui->viewWidget,
            &ImageZoomViewWidget::on_transformLowFracChanged);
    connect(ui->histWidget, &ImageHistogramWidget::transformHighFracChanged, ui->viewWidget,
            &ImageZoomViewWidget::on_transformHighFracChanged);

    mHandler = new CookingHandler(this);
    mHandler->init(mMainWindow, ui->viewWidget, nullptr);
    ui->viewWidget->addHandler(mHandler);
    // The cast picks the one-argument overload, which marks the rectangle as coming from the view.
    connect(mHandler, &CookingHandler::rectDefined, this,
            static_cast<void (CookingDialog::*)(const QRect&)>(&CookingDialog::onRectDefined));

    // The form's size does not fit a small screen; the dialog must.
    if (QScreen* screen = QApplication::primaryScreen()) {
        // boundedTo only ever shrinks the dialog; the 40 and 80 pixels are kept free on the
        // screen.
        const QSize room = screen->availableGeometry().size() - QSize(40, 80);
        resize(size().boundedTo(room));
    }
}

CookingDialog::~CookingDialog()
{
    // Difference dialogs hand their result back to this dialog when they go,
    // so they go while it is whole.
    qDeleteAll(findChildren<DiffDialog*>(QString(), Qt::FindDirectChildrenOnly));
    // The view goes with the form; it must not show a document that is gone.
    ui->viewWidget->clearImage();
}

ImageZoomViewWidget* CookingDialog::view() const
{
    return ui->viewWidget;
}

QListWidget* CookingDialog::listWidget() const
{
    return ui->listWidget;
}

int CookingDialog::rowCount() const
{
    return ui->listWidget->count();
}

// ---- Files and documents

void CookingDialog::on_addButton_clicked()
{
    FKSettings settings;
    const QStringList chosen
        = Dialogs::getOpenFileNames(this, tr("Select Image Files"), nearestExistingDir(lastImportFolder()),
                                    tr("Image files (*.tif *.drs *.drg *.gel *.mel)"));
    if (chosen.isEmpty())
        return;
    settings.setLastImportDir(QFileInfo(chosen.first()).absolutePath());
    QStringList names = chosen;
    // The file dialog hands the last clicked name first; putting it back at
    // the end restores the order in which the files were picked.
    if (names.size() > 1)
        names.append(names.takeFirst());
    ui->listWidget->addItems(names);
    // Nothing is selected after the first files arrive, so the first row is shown; later additions
    // leave a selected row alone.
    if (ui->listWidget->selectedItems().isEmpty())
        showRow(0);
}

void CookingDialog::on_removeButton_clicked()
{
    const QList<QListWidgetItem*> selected = ui->listWidget->selectedItems();
    // Deleting a QListWidgetItem also takes it out of the list. Its document stays in mDocuments,
    // so the view can go on showing it, and adding the path again needs no second read.
    for (QListWidgetItem* item : selected)
        delete item;
}

ScanDataItem* CookingDialog::documentFor(const QString& path)
{
    // mPaths and mDocuments run in parallel: the document of a path has the same index. The
    // unique_ptrs keep each document at its address when the vector grows, so returned pointers
    // stay good.
    const int index = mPaths.indexOf(path);
    ScanDataItem* document = index >= 0 ? mDocuments[size_t(index)].get() : nullptr;
    if (!document) {
        std::unique_ptr<ScanDataItem> read;
        QString reason;
        try {
            read = readImageFile(path);
        } catch (const OstrelNative::Exception& error) {
            reason = error.message();
        } catch (const std::exception& error) {
            reason = QString::fromLocal8Bit(error.what());
        }
        if (!read) {
            // A file that cannot be read would come back at every tick.
            mAnimating = false;
            QString text = tr("Unable to read image file.\n%1").arg(QDir::toNativeSeparators(path));
            if (!reason.isEmpty())
                text += QLatin1Char('\n') + reason;
            ToolSupport::showError(this, text);
            return nullptr;
        }
        document = read.get();
        if (index >= 0) {
            mDocuments[size_t(index)] = std::move(read);
        } else {
            mDocuments.push_back(std::move(read));
            mPaths.append(path);
        }
        // Images of up to 12 bits are shown against a range of 4096.
        OstrelNative::RawImage* image = rawImageOf(document);
        uint16_t smallest = 0, largest = 0;
        image->minMax(smallest, largest);
        if (largest <= 4096)
            image->setMaxValue(4096);
    }
    return document;
}

ScanDataItem* CookingDialog::documentAt(int row)
{
    // item() gives null for a row out of range, so such a row ends in null without an error
    // message.
    QListWidgetItem* item = ui->listWidget->item(row);
    return item ? documentFor(item->text()) : nullptr;
}

// ---- Showing

void CookingDialog::showRow(int row)
{
    if (mForeignShown) {
        ui->viewWidget->clearImage();
        mForeignShown = false;
    }
    // Set before the read, so that after an unreadable file a restarted animation goes on with the
    // row behind it.
    mCurrentRow = row;
    ScanDataItem* document = documentAt(row);
    if (!document)
        return;
    mCurrent = document;
    ui->viewWidget->setImage(rawImageOf(document), 0.0f, 0.0f, false);
    ui->viewWidget->updateHistogram(ui->histWidget);
    ui->listWidget->clearSelection();
    if (QListWidgetItem* item = ui->listWidget->item(row))
        item->setSelected(true);
    updateIntensity();
}

// Shows a document the list does not own. mCurrent merely points at it, so releaseDocument has to
// be called before the document is destroyed. The selection is cleared because no row matches the
// picture.
void CookingDialog::showDocument(ScanDataItem* document)
{
    if (!mForeignShown) {
        ui->viewWidget->clearImage();
        mForeignShown = true;
    }
    mCurrent = document;
    ui->viewWidget->setImage(rawImageOf(document), 0.0f, 0.0f, false);
    ui->viewWidget->updateHistogram(ui->histWidget);
    ui->listWidget->clearSelection();
    updateIntensity();
}

void CookingDialog::releaseDocument(ScanDataItem* document)
{
    // A document that is not on view needs no release, and the picture that replaced it must stay.
    if (!document || document != mCurrent)
        return;
    ui->viewWidget->clearImage();
    ui->histWidget->setImage(nullptr);
    mCurrent = nullptr;
    mForeignShown = false;
    ui->intensityLabel->setText(QString());
}

// Runs on a change of image as well as on mouse moves, so the value under a resting mouse follows
// the animation. Off the image the label is empty.
void CookingDialog::updateIntensity()
{
    const OstrelNative::RawImage* image = rawImageOf(mCurrent);
    if (!image)
        return;
    if (mMouseX >= 0 && mMouseX < image->width() && mMouseY >= 0 && mMouseY < image->height()) {
        OstrelNative::RawImageConstClaim claim(*image);
        ui->intensityLabel->setText(QStringLiteral("%1").arg(claim.pixel(mMouseX, mMouseY)));
    } else {
        ui->intensityLabel->setText(QString());
    }
}

void CookingDialog::onMouseMoved(float x, float y)
{
    mMouseX = static_cast<int>(x);
    mMouseY = static_cast<int>(y);
    updateIntensity();
}

void CookingDialog::onListItemClicked(QListWidgetItem* item)
{
    showRow(ui->listWidget->row(item));
}

// ---- Animation

void CookingDialog::startAnimationTimer(int interval)
{
    // The old timer has to go first, or its ticks would go on arriving under an id no longer kept.
    // mTimerInterval is 0 when startTimer fails.
    if (mTimerId != 0)
        killTimer(mTimerId);
    mTimerId = startTimer(interval);
    mTimerInterval = mTimerId != 0 ? interval : 0;
}

void CookingDialog::on_animateButton_clicked()
{
    mAnimating = !mAnimating;
}

void CookingDialog::onSpeedChanged()
{
    bool ok = false;
    const int interval = ui->speedEdit->text().toInt(&ok, 10);
    // Text that is not a whole number leaves the running timer at its old speed.
    if (!ok)
        return;
    startAnimationTimer(interval);
}

void CookingDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId) {
        QDialog::timerEvent(event);
        return;
    }
    if (!mAnimating)
        return;
    // Wraps around: with three rows the order is 0, 1, 2, 0. An empty list stays at 0 and shows
    // nothing.
    mCurrentRow = mCurrentRow < rowCount() - 1 ? mCurrentRow + 1 : 0;
    if (rowCount() > 0)
        showRow(mCurrentRow);
}

void CookingDialog::on_closeButton_clicked()
{
    if (mTimerId != 0)
        killTimer(mTimerId);
    // Clearing the id keeps a later startAnimationTimer from killing a timer that is already gone.
    mTimerId = 0;
    mTimerInterval = 0;
    mAnimating = false;
    accept();
}

void CookingDialog::on_diffButton_clicked()
{
    auto* dialog = new DiffDialog(this, mMainWindow, this);
    dialog->show();
}

// ---- Measuring rectangles

QRect CookingDialog::rectangleOf(const GraphicsRectItem* item) const
{
    // Takes the corner from the item's position and only the size from its rect, which fits items
    // placed by moveBy as in onRectDefined. Position (10.6, 4.2) with size 20.4 x 8.5 becomes (11,
    // 4) with 20 x 9.
    const QPointF position = item->pos();
    const QRectF r = item->rect();
    const int x = int(std::lround(position.x()));
    const int y = int(std::lround(position.y()));
    const int width = int(std::lround(r.width()));
    const int height = int(std::lround(r.height()));
    return QRect(x, y, width, height);
}

QRect CookingDialog::clampedRect(const GraphicsRectItem* item, const OstrelNative::RawImage& image) const
{
    // A rectangle at (-5, 0) of size 20 x 10 becomes (0, 0) with 15 x 10. One wholly off the image
    // becomes empty, and measure then counts no pixels.
    return rectangleOf(item) & QRect(0, 0, image.width(), image.height());
}

QList<GraphicsRectItem*> CookingDialog::rectangles() const
{
    QList<GraphicsRectItem*> found;
    // Qt returns the items topmost first, and this order carries over to the curves and the report
    // rows.
    const QList<QGraphicsItem*> items = ui->viewWidget->scene()->items();
    for (QGraphicsItem* item : items) {
        if (auto* rect = qgraphicsitem_cast<GraphicsRectItem*>(item))
            found.append(rect);
    }
    return found;
}

GraphicsRectItem* CookingDialog::backgroundRectangle() const
{
    // Only the first match serves as the background; further rectangles labelled B are measured
    // like any other.
    for (GraphicsRectItem* item : rectangles()) {
        if (isBackground(item))
            return item;
    }
    return nullptr;
}

void CookingDialog::onRectDefined(const QRect& rect)
{
    onRectDefined(rect, true);
}

void CookingDialog::onRectDefined(const QRect& rect, bool fromView)
{
    QRect area = rect;
    // The view reports viewport coordinates, which depend on zoom and scrolling; with fromView
    // false the rectangle is taken as scene coordinates already.
    if (fromView)
        area = ui->viewWidget->mapToScene(rect).boundingRect().toRect();
    // A rectangle may reach past the image; the measurements count only the
    // pixels on it.
    if (area.width() <= 2 || area.height() <= 2)
        return;

    QGraphicsScene* scene = ui->viewWidget->scene();
    const int number = scene->items().size() + 1;
    auto* item = new GraphicsRectItem(area.width(), area.height());
    // Width 0: one device pixel at every zoom; Qt 5's default width grows with the view.
    item->setPen(QPen(Qt::red, 0));
    // A new item sits at (0, 0), so moving it by the corner makes its position the corner that
    // rectangleOf reads.
    item->moveBy(area.left(), area.top());
    item->setFlags(item->flags() | QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    item->setResizable(true);
    item->setLabel(QStringLiteral("U%1").arg(number));
    scene->addItem(item);
    connect(item, &GraphicsRectItem::itemDoubleClicked, this, &CookingDialog::onGraphicsItemDoubleClicked);
    scene->clearSelection();
    item->setSelected(true);
}

void CookingDialog::onGraphicsItemDoubleClicked(GraphicsRectItem* item)
{
    const QStringList types{tr("Unknown"), tr("Background")};
    bool ok = false;
    const QString answer = Dialogs::getItem(this, tr("Volume Type"), tr("Type:"), types, isBackground(item) ? 1 : 0,
                                            false, &ok);
    if (!ok || answer.isEmpty())
        return;
    const QString letter = answer == types[0] ? QStringLiteral("U") : QStringLiteral("B");
    // An unchanged type keeps its label and number.
    if (item->label().startsWith(letter))
        return;
    // The new number is one above the highest in use for that letter: with B1 and B3 present the
    // item becomes B4. A label without a number counts as 0.
    int largest = 0;
    for (GraphicsRectItem* other : rectangles()) {
        if (other->label().startsWith(letter))
            largest = std::max(largest, other->label().mid(1).toInt());
    }
    item->setLabel(QStringLiteral("%1%2").arg(letter).arg(largest + 1));
    item->update();
}

// ---- Measurements

bool CookingDialog::measureSeries(const GraphicsRectItem* item, std::vector<double>& values,
                                  std::vector<double>* deviations)
{
    // Appends one entry per row in list order, so the vectors must start empty for index and row
    // to match. Without deviations the entries are pixel sums; with them they are means rounded to
    // whole numbers, such as 3 for a sum of 1000 over 300 pixels. On false the values are
    // incomplete.
    for (int row = 0; row < rowCount(); ++row) {
        const OstrelNative::RawImage* image = rawImageOf(documentAt(row));
        if (!image)
            return false;
        const Statistics s = measure(*image, clampedRect(item, *image));
        if (!deviations) {
            values.push_back(s.sum);
            continue;
        }
        values.push_back(s.count > 0 ? double(std::llround(s.sum / double(s.count))) : 0.0);
        deviations->push_back(deviation(s));
    }
    return true;
}

void CookingDialog::writeReportRow(QTextStream& stream, const GraphicsRectItem* item,
                                   const OstrelNative::RawImage& image, double backgroundMean) const
{
    const QRect area = clampedRect(item, image);
    const Statistics s = measure(image, area);
    const int64_t pixels = area.isEmpty() ? 0 : int64_t(area.width()) * area.height();
    const QChar tab(QLatin1Char('\t'));
    QString row;
    row += item->label() + tab;
    row += (isBackground(item) ? QStringLiteral("Background") : QStringLiteral("Unknown")) + tab;
    row += fixed(s.sum) + tab;
    // Takes the background level off each pixel: a sum of 5000 over 40 pixels with a background
    // mean of 100 leaves 1000. With no background the mean is 0 and both volumes agree.
    row += fixed(s.sum - double(pixels) * backgroundMean) + tab;
    row += QString::number(pixels) + tab;
    row += fixed(s.count > 0 ? s.sum / double(s.count) : 0.0) + tab;
    row += fixed(deviation(s)) + tab;
    stream << row;
}

QColor CookingDialog::nextCurveColour()
{
    // Two separate statements fix the order of the draws, which a single expression would leave
    // open. The unsigned product may wrap; its low 24 bits become the colour, and the top byte
    // makes it opaque.
    const uint32_t a = mColours();
    const uint32_t b = mColours();
    return QColor(QRgb(0xFF000000u | ((a * b) & 0xFFFFFFu)));
}

void CookingDialog::on_curveButton_clicked()
{
    if (rowCount() == 0)
        return;
    const QList<GraphicsRectItem*> items = rectangles();
    if (items.isEmpty()) {
        Dialogs::information(this, tr("Error"), tr("Please create areas of interest on image"), QMessageBox::Ok);
        return;
    }
    auto* dialog = new PlotDialog(this);
    ProgressDialog progress(this);
    progress.setText(L"Generating Plot");
    progress.start();

    GraphicsRectItem* background = backgroundRectangle();
    std::vector<double> backgroundMeans, backgroundDeviations;
    // The background is measured once, before the loop, because each other rectangle needs its
    // mean for every row.
    if (background && !measureSeries(background, backgroundMeans, &backgroundDeviations)) {
        progress.finish();
        delete dialog;
        return;
    }
    const int count = items.size();
    for (int k = 0; k < count; ++k) {
        GraphicsRectItem* item = items[k];
        std::vector<double> volumes;
        if (!measureSeries(item, volumes, nullptr)) {
            // documentFor has already reported the unreadable file; the half-filled plot is
            // dropped without being shown.
            progress.finish();
            delete dialog;
            return;
        }
        if (background && item != background) {
            // The area subtracted is the item's own size, unless the
            // rectangle reaches past the image: then only what lies on it.
            const QRect rounded = rectangleOf(item);
            for (size_t i = 0; i < volumes.size(); ++i) {
                const OstrelNative::RawImage* image = rawImageOf(documentAt(int(i)));
                const QRect clamped = clampedRect(item, *image);
                double width = item->rect().width();
                double height = item->rect().height();
                if (clamped != rounded) {
                    width = clamped.isEmpty() ? 0.0 : clamped.width();
                    height = clamped.isEmpty() ? 0.0 : clamped.height();
                }
                // Entry i of both vectors belongs to the same row. A 20 x 10 rectangle over a mean
                // of 50 loses 10 * (20 * 50) = 10000.
                volumes[i] -= height * (width * backgroundMeans[i]);
            }
        }
        QVector<double> xs, ys;
        for (size_t i = 0; i < volumes.size(); ++i) {
            // Images are numbered from 1 along the axis, and volumes are divided by 100, so 12000
            // is drawn at 120.
            xs.append(double(i + 1));
            ys.append(volumes[i] / 100.0);
        }
        progress.setProgress(double(k) / double(count));
        // Lets the progress window repaint between curves; other pending events, timer ticks
        // included, are handled here too.
        QApplication::processEvents();
        dialog->plot()->addCurve(nextCurveColour(), xs, ys, item->label(), QwtPlotCurve::Lines, QwtSymbol::Ellipse,
                                 true);
    }
    progress.finish();
    if (background) {
        QVector<double> xs, ys;
        // Unlike the volumes, the deviations are plotted without scaling.
        for (size_t i = 0; i < backgroundDeviations.size(); ++i) {
            xs.append(double(i + 1));
            ys.append(backgroundDeviations[i]);
        }
        dialog->plot()->addCurve(nextCurveColour(), xs, ys, QStringLiteral("B StdDev"), QwtPlotCurve::Lines,
                                 QwtSymbol::Ellipse, true);
    }
    mPlotDialog = dialog;
    dialog->show();
}

void CookingDialog::on_reportButton_clicked()
{
    if (rowCount() == 0)
        return;
    const QList<GraphicsRectItem*> items = rectangles();
    if (items.isEmpty()) {
        Dialogs::information(this, tr("Error"), tr("Please create volumes on image"), QMessageBox::Ok);
        return;
    }
    GraphicsRectItem* background = backgroundRectangle();

    // Every image is read before the file is asked for, so that an unreadable
    // one leaves the file as it was.
    QStringList lines;
    for (int row = 0; row < rowCount(); ++row) {
        ScanDataItem* document = documentAt(row);
        const OstrelNative::RawImage* image = rawImageOf(document);
        if (!image)
            return;
        lines << QStringLiteral("Image: \t") + document->name();
        lines << QStringLiteral("Name\tType\tVolume\tAdj. Volume\tArea (pixel)\tMean Value\tStd. Deviation\t");
        double backgroundMean = 0.0;
        if (background) {
            // This mean keeps its fraction, whereas the curves use the rounded one from
            // measureSeries, so the two can differ slightly.
            const Statistics s = measure(*image, clampedRect(background, *image));
            backgroundMean = s.count > 0 ? s.sum / double(s.count) : 0.0;
        }
        const auto rowOf = [&](const GraphicsRectItem* item) {
            QString row;
            QTextStream stream(&row);
            writeReportRow(stream, item, *image, backgroundMean);
            stream.flush();
            return row;
        };
        // The background is held back so that its row closes each image's block.
        for (GraphicsRectItem* item : items) {
            if (item != background)
                lines << rowOf(item);
        }
        if (background)
            lines << rowOf(background);
        lines << QString();
    }
    ToolSupport::appendTextExport(this, lines);
}
