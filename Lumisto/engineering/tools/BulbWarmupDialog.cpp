/*
 * Plots the brightest pixel value over time, one frame per timer tick. Start checks the exposure,
 * opens the default imager, switches the lamps on if it is a NimbraImager and starts the timer; a
 * tick appends the frame's maximum to the series and redraws the curve. A nonzero mTimerId doubles
 * as the running flag. Stop, Close, done, the destructor and a failed frame all go through
 * stopAcquisition, which may be called repeatedly because it clears what it releases.
 */
#include "tools/BulbWarmupDialog.h"
#include "ui_BulbWarmupDialog.h"

#include "tools/ToolSupport.h"

#include "protocols/ImagerManagerIF.h"
#include "results/Plot.h"

#include "imagers/NimbraImager.h"

#include "image/RawImage.h"

#include <QStringList>
#include <QTimerEvent>

BulbWarmupDialog::BulbWarmupDialog(QWidget* parent, Qt::WindowFlags flags, ImagerManagerIF* manager)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::BulbWarmupDialog>())
    , mManager(manager ? manager : ImagerManagerIF::instance())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Bulb Warmup Test"));
    const int type = mManager ? mManager->defaultImagerType() : ImagerManagerIF::defaultImagerInEffect();
    ui->nameLabel->setText(ImagerManagerIF::imagerTypeName(type));
    ui->intLabel->clear();
    ui->stopPushButton->setEnabled(false);
}

BulbWarmupDialog::~BulbWarmupDialog()
{
    stopAcquisition();
}

Plot* BulbWarmupDialog::plot() const
{
    return ui->plot;
}

void BulbWarmupDialog::on_startPushButton_clicked()
{
    if (mTimerId != 0)
        return;
    bool ok = false;
    const int exposure = ui->exposureLineEdit->text().toInt(&ok, 10);
    // A negative exposure has no meaning for the camera.
    if (!ok || exposure < 0) {
        ToolSupport::showError(this, QStringLiteral("Invalid exposure time"));
        return;
    }
    // Without a manager no imager is opened and the error below ends the start, so the code after
    // it can use mManager unchecked.
    const int type = mManager ? mManager->defaultImagerType() : 0;
    Imager* imager = mManager ? mManager->openImager(type) : nullptr;
    if (!imager) {
        ToolSupport::showError(this, QStringLiteral("No Imager"));
        return;
    }
    if (type == ImagerManagerIF::NimbraImagerType || type == ImagerManagerIF::PendrelImagerType) {
        mTrayImager = qobject_cast<NimbraImager*>(imager);
        // An imager of these types that is not a NimbraImager is held through mHoodImager instead,
        // so at most one of the two pointers is set.
        if (!mTrayImager) {
            mHoodImager = imager;
        } else {
            mTrayImager->setLamps(true);
        }
    } else if (type == ImagerManagerIF::TolvarImagerType || type == ImagerManagerIF::BrannocImagerType) {
        mHoodImager = imager;
    } else {
        // An imager of another type is handed back at once; no timer starts and the buttons stay
        // as they were.
        mManager->closeImager(imager);
        return;
    }

    mFrameNumbers.clear();
    mIntensities.clear();
    ui->plot->clearCurves();
    mExposure = exposure;
    // Rounds up to whole thousands: an exposure of 1500 gives (1500 + 999) / 1000 = 2, so a tick
    // every 2000 ms. An exposure of 0 gives a zero timer, which fires whenever the event loop is
    // idle.
    mPeriod = (exposure + 999) / 1000;
    mFrameCount = 0;
    mTimerId = startTimer(mPeriod * 1000);
    ui->startPushButton->setEnabled(false);
    ui->stopPushButton->setEnabled(true);
}

void BulbWarmupDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == mTimerId && mTimerId != 0)
        acquireFrame();
    else
        QDialog::timerEvent(event);
}

void BulbWarmupDialog::acquireFrame()
{
    std::unique_ptr<OstrelNative::RawImage> frame;
    if (mTrayImager)
        frame = mTrayImager->acquireRawFrame(static_cast<uint32_t>(mExposure));
    if (!frame) {
        // The lamps go off and the imager is let go at once, but the buttons
        // keep their running state until the user presses Stop.
        stopAcquisition();
        ToolSupport::showError(this, QStringLiteral("Imaging failed"));
        return;
    }
    uint16_t smallest = 0;
    uint16_t largest = 0;
    frame->minMax(smallest, largest);
    mFrameNumbers.append(mFrameCount++);
    mIntensities.append(largest);
    // The curve is rebuilt from the full series at each tick, so the old one has to go first.
    ui->plot->clearCurves();
    ui->plot->addCurve(Qt::blue, mFrameNumbers, mIntensities, QStringLiteral("Intensity"), QwtPlotCurve::Lines,
                       QwtSymbol::NoSymbol, false);
    ui->intLabel->setText(QString::number(largest));
}

void BulbWarmupDialog::stopAcquisition()
{
    // The timer goes first so that no tick follows the release, and the lamps are switched off
    // while the imager is still open.
    if (mTimerId != 0) {
        killTimer(mTimerId);
        mTimerId = 0;
    }
    if (mTrayImager) {
        mTrayImager->setLamps(false);
        if (mManager)
            mManager->closeImager(mTrayImager);
        mTrayImager = nullptr;
    } else if (mHoodImager) {
        if (mManager)
            mManager->closeImager(mHoodImager);
        mHoodImager = nullptr;
    }
}

void BulbWarmupDialog::on_stopPushButton_clicked()
{
    stopAcquisition();
    ui->startPushButton->setEnabled(true);
    ui->stopPushButton->setEnabled(false);
}

void BulbWarmupDialog::on_exportPushButton_clicked()
{
    const QList<QwtPlotCurve*> curves = ui->plot->curves();
    QString header;
    for (const QwtPlotCurve* curve : curves)
        header += curve->title().text() + QLatin1Char('\t');
    QStringList lines{header};
    // The first curve sets the number of rows, and a shorter one is padded with 0.00 pairs. Frame
    // 3 with intensity 51234 gives 3.00, tab, 51234.00, tab.
    const int count = curves.isEmpty() ? 0 : static_cast<int>(curves.first()->dataSize());
    for (int i = 0; i < count; ++i) {
        QString line;
        for (const QwtPlotCurve* curve : curves) {
            const QPointF p = i < static_cast<int>(curve->dataSize()) ? curve->sample(i) : QPointF();
            line += QStringLiteral("%1\t%2\t").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
        }
        lines << line;
    }
    ToolSupport::appendTextExport(this, lines);
}

void BulbWarmupDialog::on_closeButton_clicked()
{
    stopAcquisition();
    accept();
}

void BulbWarmupDialog::done(int result)
{
    // However the dialog ends, the lamps go off and the imager is released.
    stopAcquisition();
    QDialog::done(result);
}
