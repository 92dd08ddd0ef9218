/*
 * Shows the volumes in a table view whose rows and columns can be swapped by a setting. A reload
 * runs in three steps that depend on their order: the sort is saved and sorting switched off, the
 * model is filled, then the columns are sized to the new texts and the sort is put back. The view
 * stays hidden meanwhile.
 */
#include "results/VolumeTable.h"

#include "results/TableSettings.h"
#include "results/VolumeAttributes.h"
#include "results/VolumeTableModel.h"

#include "document/VolumeManager.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

VolumeTable::VolumeTable(QWidget* parent) : QTableView(parent), mRowPerVolume(TableSettings::volumeOrientation())
{
    mModel = new VolumeTableModel(this);
    setModel(mModel);
    // The font comes first, since setupView() measures it for the row height.
    setupFont();
    setupView();
}

VolumeTable::~VolumeTable() = default;

void VolumeTable::setupFont() { mFont = QFont(QStringLiteral("Arial"), 8); }

void VolumeTable::setupView()
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One and a half times the height of a "W" in the cell font: 10 pixels give rows of 15.
    verticalHeader()->setDefaultSectionSize(static_cast<int>(1.5 * QFontMetrics(mFont).boundingRect(QStringLiteral("W")).height()));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setCornerButtonEnabled(false);
    // The Analysis Table's bar below the tabs scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Set before sorting is enabled, because enabling it sorts at once by the current indicator.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    setSortingEnabled(true);
}

void VolumeTable::on_dataReload(VolumeManager* manager)
{
    reload(manager);
    updateGeometry();
}

void VolumeTable::beginReload()
{
    hide();
    // mRowPerVolume still describes the layout shown so far and is refreshed only at the end. A
    // turned table has no sort to save, so turning the table and back again starts over with
    // column 0 ascending.
    if (mRowPerVolume) {
        mSortColumn = horizontalHeader()->sortIndicatorSection();
        mSortOrder = horizontalHeader()->sortIndicatorOrder();
    } else {
        mSortColumn = -1;
    }
    setSortingEnabled(false);
    mRowPerVolume = TableSettings::volumeOrientation();
}

void VolumeTable::reload(const VolumeManager* manager)
{
    // Without a manager the previous contents stay, and stay visible.
    if (!manager)
        return;
    beginReload();
    QList<int> displayed = VolumeAttributes::displayedColumns();
    // Turned, the column headers number the volumes already.
    if (!mRowPerVolume)
        displayed.removeAll(VolumeAttributes::VolumeNumber);
    mModel->reload(*manager, mRowPerVolume, displayed, VolumeAttributes::precisions(), mFont);
    finishReload();
}

void VolumeTable::finishReload()
{
    const QFontMetrics cellMetrics(mFont);
    if (mRowPerVolume) {
        // Each column as wide as its title or its longest text, measured once
        // per column rather than per cell.
        horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        const QFontMetrics headerMetrics(horizontalHeader()->font());
        const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
        const int indicator = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, this);
        for (int c = 0; c < mModel->columnCount(); ++c) {
            // The title also needs room for the sort arrow. With a margin of 12, an arrow of 16, a
            // title of 60 and a longest text of 70, the column gets max(88, 82) = 88 pixels.
            const int title = headerMetrics.horizontalAdvance(mModel->headerData(c, Qt::Horizontal).toString()) +
                              indicator + margin;
            const int cells = cellMetrics.horizontalAdvance(mModel->longestText(c)) + margin;
            horizontalHeader()->resizeSection(c, std::max(title, cells));
        }
        verticalHeader()->hide();
    } else {
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->show();
        // Turned, each column mixes all attributes, so one width serves them all: the longest text
        // of the whole table plus a quarter, 80 becoming 100, but not less than the header's
        // minimum.
        const int width = static_cast<int>(1.25 * cellMetrics.boundingRect(mModel->longestText()).width());
        horizontalHeader()->setDefaultSectionSize(std::max(width, horizontalHeader()->minimumSectionSize()));
        for (int c = 0; c < mModel->columnCount(); ++c)
            horizontalHeader()->resizeSection(c, horizontalHeader()->defaultSectionSize());
    }
    if (mRowPerVolume) {
        // The indicator is placed while sorting is still off, so the model is sorted once, by the
        // enabling below.
        if (mSortColumn >= 0)
            horizontalHeader()->setSortIndicator(mSortColumn, mSortOrder);
        else
            horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        setSortingEnabled(true);
    } else {
        horizontalHeader()->setSortIndicatorShown(false);
    }
    show();
}
