/*
 * Fills a tabbed dialog from one document in the constructor and writes edits back only on OK. The
 * build methods run once, after setupUi has made the widgets they fill, and leave two pointers for
 * later: mAcquisitionLayout for resizeEvent, and mLaneTable for fitLabelColumn and
 * on_okButton_clicked, where null means there were no lanes to list. OK compares the description
 * and the labels with the document as it is then and pushes a command for each of the two that
 * differs.
 */
#include "views/ImageInfoDialog.h"

#include "document/ImageInfoCommand.h"
#include "document/LaneAndBandManager.h"
#include "document/LaneAndBandUndo.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/ProtocolSettings.h"

#include "model/LaneFrame.h"

#include "ui_ImageInfoDialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Micrometres per pixel to the nearest 0.1; 0 for an axis without pixels.
double pixelSizeUm(float sizeMm, int32_t pixels)
{
    if (pixels <= 0)
        return 0.0;
    // Millimetres times 10000 are tenths of a micrometre; adding 0.5 before the floor rounds to
    // the nearest tenth, and the division by 10 returns to micrometres. For 100 mm over 1500
    // pixels, 666.67 becomes 667.17, then 667, and the result is 66.7.
    return std::floor(static_cast<double>(sizeMm) * 10000.0 / pixels + 0.5) / 10.0;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

ImageInfoDialog::ImageInfoDialog(ScanDataItem* document, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      mUi(std::make_unique<Ui::ImageInfoDialog>()),
      mDocument(document)
{
    mUi->setupUi(this);
    mUi->tabWidget->setCurrentIndex(0);

    const ScanImage* image = mDocument->channelImage(0);
    mUi->rangeLabel->setText(tr("Data Range (%1)").arg(image ? image->units() : QString()));
    buildAcquisitionRows();
    buildImageRows();
    mUi->descTextEdit->setPlainText(mDocument->description());
    buildLaneTable();
    buildAnalysisSummary();

    setWindowTitle(tr("Image Info - %1").arg(mDocument->name()));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/ImageInfo.png")));
    resize(450, 300);
    // Connected last, so choosing the first tab above does not call onTabChanged while the dialog
    // is still being built.
    connect(mUi->tabWidget, &QTabWidget::currentChanged, this, &ImageInfoDialog::onTabChanged);
}

// Defined here because the header only declares Ui::ImageInfoDialog, and unique_ptr needs the
// complete type to delete it.
ImageInfoDialog::~ImageInfoDialog() = default;

QList<QStringList> ImageInfoDialog::acquisitionRows(const ScanDataItem& document)
{
    QList<QStringList> rows;
    const ScanImage* image = document.channelImage(0);
    if (!image)
        return rows;
    const QString dateKey = scanAttributeInfo(AttributeImageDate).key;
    const QString exposureKey = scanAttributeInfo(AttributeExposureTime).key;
    for (const ScanAttribute& attribute : image->attributes()) {
        // buildImageRows shows the acquisition date in a field of its own.
        if (attribute.key == dateKey)
            continue;
        QString value;
        if (attribute.key == exposureKey) {
            // Three decimals, then the protocol's mode text: 1.5 starts as "1.500". A value that
            // is no number shows as 0.000.
            value = QString::number(attribute.value.toDouble(), 'f', 3) + QLatin1Char(' ')
                + document.protocolSettings()->exposureModeText();
        } else {
            value = attribute.value.toString();
        }
        ScanAttributeInfo info;
        // A known key takes its name from the attribute table, an unknown one the name stored with
        // the attribute.
        const QString name = findScanAttributeInfo(attribute.key, info) ? info.displayName : attribute.displayName;
        rows.append({translatedScanAttributeName(name), value});
    }
    return rows;
}

void ImageInfoDialog::buildAcquisitionRows()
{
    auto* box = new QVBoxLayout(mUi->acqGroupBox);
    mAcquisitionLayout = new QGridLayout();
    box->addLayout(mAcquisitionLayout);

    int row = 0;
    for (const QStringList& cells : acquisitionRows(*mDocument)) {
        auto* label = new QLabel(cells.at(0), mUi->acqGroupBox);
        auto* edit = new QLineEdit(cells.at(1), mUi->acqGroupBox);
        edit->setReadOnly(true);
        mAcquisitionLayout->addWidget(label, row, 0);
        mAcquisitionLayout->addWidget(edit, row, 1);
        ++row;
    }
    // No rows means there is no image, or no attribute besides the date; the empty frame is then
    // hidden.
    if (row == 0)
        mUi->acqGroupBox->hide();
}

void ImageInfoDialog::buildImageRows()
{
    mUi->dateLineEdit->setText(mDocument->acquisitionDateText());
    mUi->userLineEdit->setText(mDocument->user());
    const ScanImage* image = mDocument->channelImage(0);
    // Date and user come from the document and are set even without an image; the four fields
    // below need one.
    if (!image)
        return;
    mUi->areaLineEdit->setText(imageAreaText(*image));
    mUi->pixelLineEdit->setText(imagePixelsText(*image));
    mUi->pixSizeLineEdit->setText(pixelSizeText(*image));
    mUi->rangeLineEdit->setText(dataRangeText(*image));
}

QString ImageInfoDialog::imageAreaText(const ScanImage& image)
{
    // Each number has one decimal and is padded on the left to eight characters, so 120.0 gets
    // three spaces before it.
    return tr("X: %1  Y: %2").arg(image.widthMm(), 8, 'f', 1).arg(image.heightMm(), 8, 'f', 1);
}

QString ImageInfoDialog::imagePixelsText(const ScanImage& image)
{
    return tr("X: %1  Y: %2").arg(image.width(), 8).arg(image.height(), 8);
}

QString ImageInfoDialog::pixelSizeText(const ScanImage& image)
{
    return tr("X: %1  Y: %2")
        .arg(pixelSizeUm(image.widthMm(), image.width()), 8, 'f', 1)
        .arg(pixelSizeUm(image.heightMm(), image.height()), 8, 'f', 1);
}

QString ImageInfoDialog::dataRangeText(const ScanImage& image)
{
    // Without raw pixels both stay 0 and the text is "0 - 0".
    uint16_t smallest = 0, largest = 0;
    if (image.rawImage())
        image.rawImage()->minMax(smallest, largest);
    return tr("%1 - %2").arg(smallest).arg(largest);
}

void ImageInfoDialog::buildLaneTable()
{
    auto* box = new QVBoxLayout(mUi->lanesGroupBox);
    const LaneAndBandManager* manager = mDocument->laneAndBandManager();
    // The manager is used only once hasLaneFrames() has confirmed a frame; on_okButton_clicked
    // repeats this test.
    const OstrelNative::LaneFrame* frame = mDocument->hasLaneFrames() ? manager->laneFrame(0) : nullptr;
    if (!frame) {
        box->addWidget(new QLabel(tr("No lanes detected"), mUi->lanesGroupBox));
        return;
    }
    const QFont font(QStringLiteral("Arial"), 8);
    // The translated word "Lane" in the table's font sets the row height and the first column's
    // width: a word 20 pixels wide gives a column of 30.
    const QRect r = QFontMetrics(font).boundingRect(tr("Lane"));
    const int rows = static_cast<int>(frame->lanes().size());
    mLaneTable = new QTableWidget(rows, 2, mUi->lanesGroupBox);
    mLaneTable->setHorizontalHeaderLabels({tr("Lane"), tr("Label")});
    mLaneTable->verticalHeader()->setDefaultSectionSize(static_cast<int>(r.height() * 1.25));
    mLaneTable->setColumnWidth(0, static_cast<int>(r.width() * 1.5));
    mLaneTable->verticalHeader()->hide();
    mLaneTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < rows; ++i) {
        // Numbers shown count from 1, but row i holds lane i; on_okButton_clicked relies on that
        // to match labels to lanes.
        auto* number = new QTableWidgetItem(QString::number(i + 1));
        number->setFont(font);
        number->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        // Without the selectable and editable flags the number is display only.
        number->setFlags(Qt::ItemIsEnabled);
        mLaneTable->setItem(i, 0, number);
        auto* label = new QTableWidgetItem(QString::fromStdWString(frame->lanes()[static_cast<std::size_t>(i)]->label()));
        label->setFont(font);
        label->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        mLaneTable->setItem(i, 1, label);
    }
    box->addWidget(mLaneTable);
}

void ImageInfoDialog::buildAnalysisSummary()
{
    QWidget* area = mUi->analysisWidget;
    const QString detection = mDocument->laneDetectionSummary();
    if (detection.isEmpty()) {
        auto* column = new QVBoxLayout(area);
        column->addWidget(new QLabel(tr("No analysis performed"), area));
        column->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
        return;
    }
    auto* grid = new QGridLayout();
    grid->setSpacing(20);
    grid->addWidget(boldLabel(tr("Detection"), area), 0, 0);
    grid->addWidget(new QLabel(detection, area), 0, 1);
    // The rows nest: the quantity summary is asked for only when there is a molecular weight
    // summary.
    const QString mw = mDocument->mwAnalysisSummary();
    if (!mw.isEmpty()) {
        grid->addWidget(boldLabel(tr("Mol. Weight Analysis"), area), 1, 0);
        grid->addWidget(new QLabel(mw, area), 1, 1);
        const QString quantity = mDocument->quantityAnalysisSummary();
        if (!quantity.isEmpty()) {
            grid->addWidget(boldLabel(tr("Quantity Analysis"), area), 2, 0);
            grid->addWidget(new QLabel(quantity, area), 2, 1);
        }
    }
    auto* row = new QHBoxLayout();
    row->addLayout(grid);
    // This spacer and the one below the row take up the spare space, which keeps the grid in the
    // top left corner.
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* column = new QVBoxLayout(area);
    column->addLayout(row);
    column->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void ImageInfoDialog::on_okButton_clicked()
{
    const QString description = mUi->descTextEdit->toPlainText();
    // Pushed before the labels, so when both changed, the first undo takes back the labels and the
    // second the description.
    if (description != mDocument->description())
        mDocument->pushUndoCommand(new ImageInfoCommand(description));

    const LaneAndBandManager* manager = mDocument->laneAndBandManager();
    const OstrelNative::LaneFrame* frame = mDocument->hasLaneFrames() ? manager->laneFrame(0) : nullptr;
    if (frame && mLaneTable && !frame->lanes().empty()) {
        // New labels go into a copy, which is handed to the command as the frame to set; the
        // document's own frame is only read here.
        OstrelNative::LaneFrame copy(*frame);
        bool changed = false;
        // The frame is fetched anew and need not have as many lanes as the table has rows, so the
        // smaller count bounds both: 10 rows and 8 lanes compare 8.
        const int rows = std::min(mLaneTable->rowCount(), static_cast<int>(copy.lanes().size()));
        for (int i = 0; i < rows; ++i) {
            const QTableWidgetItem* item = mLaneTable->item(i, 1);
            // A cell without an item counts as an empty label.
            const std::wstring text = item ? item->text().toStdWString() : std::wstring();
            OstrelNative::Lane& lane = *copy.lanes()[static_cast<std::size_t>(i)];
            if (lane.label() != text) {
                lane.setLabel(text);
                changed = true;
            }
        }
        if (changed)
            mDocument->pushUndoCommand(new LaneAndBandUndo(copy, LaneAndBandUndo::SetLaneLabel));
    }
    accept();
}

void ImageInfoDialog::onTabChanged(int)
{
    // A page behind the front one may get its final width only when shown, so the column is fitted
    // again at each change of tab.
    fitLabelColumn();
}

void ImageInfoDialog::fitLabelColumn()
{
    if (!mLaneTable)
        return;
    // The label column gets what the scroll bar, the lane column and a fixed 25 pixels leave of
    // the group box: 400 - 17 - 30 - 25 gives 328. A box too narrow for these would give a
    // negative width, which is raised to 0.
    const int width = mUi->lanesGroupBox->width() - mLaneTable->verticalScrollBar()->width()
        - mLaneTable->columnWidth(0) - 25;
    mLaneTable->setColumnWidth(1, std::max(width, 0));
}

void ImageInfoDialog::resizeEvent(QResizeEvent* event)
{
    // The two grids line up: their name columns are as wide as the widest
    // name needs. Measured from what the names need, never from the widths
    // the last resize gave, so a resize can never make the dialog grow.
    QList<QWidget*> names;
    for (QGridLayout* grid : {mAcquisitionLayout, mUi->imageGridLayout}) {
        if (!grid)
            continue;
        for (int row = 0; row < grid->rowCount(); ++row) {
            // A cell can be vacant, even in a grid without widgets, for which rowCount() still
            // returns 1.
            QLayoutItem* item = grid->itemAtPosition(row, 0);
            if (item && item->widget())
                names.append(item->widget());
        }
    }
    int widest = 0;
    for (QWidget* name : names)
        widest = std::max(widest, name->sizeHint().width());
    // Names that need 60, 85 and 110 pixels all get a minimum of 110, whichever grid they are in.
    for (QWidget* name : names)
        name->setMinimumWidth(widest);
    QDialog::resizeEvent(event);
    fitLabelColumn();
}
