/*
 * Turns the ticked points of one lane into a smooth curve and a quality figure, and redoes this
 * after every change of lane, tick or method. All three slots end in fit(), which wraps
 * fitTickedPoints() and turns its exceptions into a message. A lane change first reloads
 * mCurrentPoints and mCurrentLane, the state the fit works from, and ticks the visible boxes
 * again. The result leaves through laneInterpolated, so the dialog draws nothing itself.
 */
#include "bench/InterpolationDialog.h"

#include "bench/LaneAndBandProto.h"
#include "tools/ToolSupport.h"

#include "curves/Interpolate.h"
#include "curves/Regression.h"
#include "system/Exception.h"
#include "toolkit/Profile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <new>

InterpolationDialog::InterpolationDialog(const OneDLaneFrame& frame, LaneAndBandProto* bench,
                                         Qt::WindowFlags flags)
    : QDialog(bench, flags), mFrame(frame), mBench(bench)
{
    auto* layout = new QVBoxLayout(this);

    auto* laneRow = new QHBoxLayout;
    laneRow->addWidget(new QLabel(tr("Lane"), this));
    mLaneList = new QComboBox(this);
    for (std::size_t i = 0; i < mFrame.lanes.size(); ++i)
        mLaneList->addItem(QString::number(i + 1));
    laneRow->addWidget(mLaneList);
    layout->addLayout(laneRow);
    // Connected after the list is filled: the first item added to an empty combo box changes its
    // index, which would run the slot before the point boxes exist.
    connect(mLaneList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &InterpolationDialog::on_currentLaneChanged);

    mPointBoxLayout = new QVBoxLayout;
    // The number of boxes is fixed, and lanes show as many as they need. Box i stands for point i,
    // so points beyond the last box have no tick and stay out of the fit.
    for (int i = 0; i < kPointBoxes; ++i) {
        auto* box = new QCheckBox(QString::number(i + 1), this);
        box->setChecked(true);
        connect(box, &QCheckBox::clicked, this, &InterpolationDialog::on_checkboxClicked);
        mPointBoxLayout->addWidget(box);
        mPointBoxes.push_back(box);
    }
    layout->addLayout(mPointBoxLayout);

    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(tr("Method"), this));
    mMethodList = new QComboBox(this);
    mMethodList->addItems({tr("Linear"), tr("Quadratic"), tr("Cubic"), tr("Logistic"), tr("Point to Point"),
                           tr("Cubic Spline"), tr("Elder Southern")});
    // Set before the connection below, so this choice starts no fit. The index itself is passed to
    // the regression as the method, so the order of the names above matters.
    mMethodList->setCurrentIndex(1);
    methodRow->addWidget(mMethodList);
    layout->addLayout(methodRow);
    connect(mMethodList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &InterpolationDialog::on_currentMethodChanged);

    auto* rSquaredRow = new QHBoxLayout;
    rSquaredRow->addWidget(new QLabel(tr("R square"), this));
    mRSquaredField = new QLineEdit(this);
    mRSquaredField->setMinimumWidth(100);
    rSquaredRow->addWidget(mRSquaredField);
    layout->addLayout(rSquaredRow);

    auto* closeButton = new QPushButton(tr("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(closeButton);

    if (bench)
        connect(this, &InterpolationDialog::laneInterpolated, bench, &LaneAndBandProto::setInterpolatedLane);
    // The first fit is started by hand, once the boxes, the method list and the R square field
    // exist and the bench is listening.
    on_currentLaneChanged(mFrame.lanes.empty() ? -1 : 0);
    setAttribute(Qt::WA_DeleteOnClose);
}

InterpolationDialog::~InterpolationDialog() = default;

void InterpolationDialog::on_currentLaneChanged(int index)
{
    // An index of -1 or past the end leaves no points and lane -1; the fit then shows N/A.
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < mFrame.lanes.size();
    mCurrentPoints = valid ? mFrame.lanes[static_cast<std::size_t>(index)].points : OneDLane::Points();
    mCurrentLane = valid ? index : -1;
    const std::size_t shown = mCurrentPoints.size();
    // setChecked does not emit clicked, so resetting the ticks starts no fits of its own; the
    // single fit() below covers them all.
    for (std::size_t i = 0; i < mPointBoxes.size(); ++i) {
        mPointBoxes[i]->setVisible(i < shown);
        if (i < shown)
            mPointBoxes[i]->setChecked(true);
    }
    mPointBoxLayout->setSizeConstraint(QLayout::SetDefaultConstraint);
    // Asks for less than the layout allows, so the dialog shrinks to its minimum once boxes are
    // hidden.
    resize(0, 0);
    fit();
}

void InterpolationDialog::on_currentMethodChanged(int)
{
    fit();
}

void InterpolationDialog::on_checkboxClicked()
{
    fit();
}

void InterpolationDialog::fit()
{
    try {
        fitTickedPoints();
    } catch (const OstrelNative::Exception& e) {
        mRSquaredField->setText(tr("N/A"));
        ToolSupport::showError(this, e.message());
    } catch (const OstrelNative::CError& e) {
        mRSquaredField->setText(tr("N/A"));
        ToolSupport::showError(this, QString::fromLatin1(e.where));
    } catch (const std::bad_alloc&) {
        mRSquaredField->setText(tr("N/A"));
        ToolSupport::showError(this, tr("Not enough memory."));
    }
}

void InterpolationDialog::fitTickedPoints()
{
    // Points are stored as column, then row. They are split because the curve gives a column for
    // each row.
    std::vector<double> rows, columns;
    for (std::size_t i = 0; i < mCurrentPoints.size() && i < mPointBoxes.size(); ++i) {
        if (!mPointBoxes[i]->isChecked())
            continue;
        columns.push_back(mCurrentPoints[i].first);
        rows.push_back(mCurrentPoints[i].second);
    }
    // This exit emits nothing, unlike the failed fit below, which sends an empty curve.
    if (rows.size() < 2) {
        mRSquaredField->setText(tr("N/A"));
        return;
    }
    const OstrelNative::Interpolate curve(rows, columns, mMethodList->currentIndex(), 0, 0, false);
    if (!curve.isValid()) {
        emit laneInterpolated(OneDLane::Points(), -1);
        mRSquaredField->setText(tr("N/A"));
        return;
    }
    // The curve spans the whole lane, ticked end points or not.
    double sampleRows[kCurveSamples], sampleColumns[kCurveSamples];
    double lowest = 0.0, highest = 0.0;
    // At least two points were ticked by now, so front() and back() exist.
    curve.sampleCurve(sampleRows, sampleColumns, kCurveSamples, mCurrentPoints.front().second,
                      mCurrentPoints.back().second, lowest, highest);
    OneDLane::Points points;
    // Fractions are dropped towards zero: column 41.8 at row 96.3 becomes the point (41, 96).
    for (int i = 0; i < kCurveSamples; ++i)
        points.emplace_back(std::trunc(static_cast<float>(sampleColumns[i])),
                            std::trunc(static_cast<float>(sampleRows[i])));
    emit laneInterpolated(points, mCurrentLane);
    const OstrelNative::Regression* regression = curve.regression();
    // A curve without a regression object shows -1.
    mRSquaredField->setText(QStringLiteral("%1").arg(regression ? regression->rSquared() : -1.0));
}
