/*
 * Puts a plot above a row of buttons and hands its content out in two forms. The clipboard gets a
 * picture, for which the grid's pens are changed and then put back, so the plot on screen ends up
 * as it was. The export appends text to a chosen file and reports a failure from any stage of
 * writing in one message at the end.
 */
#include "results/PlotDialog.h"

#include "results/Plot.h"
#include "saving/SafeAppend.h"
#include "saving/SaveTexts.h"
#include "settings/FKSettings.h"
#include "settings/RememberedFolder.h"
#include "widgets/Dialogs.h"

#include <qwt_plot_grid.h>
#include <qwt_plot_renderer.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpacerItem>
#include <QTextStream>
#include <QVBoxLayout>
#include <QVector>

PlotDialog::PlotDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    mPlot = new Plot(this);
    auto* exportButton = new QPushButton(tr("Export"), this);
    auto* clipboardButton = new QPushButton(tr("Clipboard"), this);
    auto* closeButton = new QPushButton(tr("Close"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    clipboardButton->setObjectName(QStringLiteral("clipboardButton"));
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto* buttons = new QHBoxLayout;
    // With the same stretching spacer at the other end, this keeps the buttons centred.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(exportButton);
    buttons->addWidget(clipboardButton);
    buttons->addWidget(closeButton);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPlot);
    layout->addLayout(buttons);

    connect(exportButton, &QPushButton::clicked, this, &PlotDialog::onExport);
    connect(clipboardButton, &QPushButton::clicked, this, &PlotDialog::onClipboard);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

PlotDialog::~PlotDialog() = default;

QImage PlotDialog::plotImage() const
{
    // The picture goes onto paper or a white page, where the screen's white
    // grid would vanish: while it is drawn the grid turns dark grey (major)
    // and grey (minor), dotted as on screen, and gets its own pens back after.
    struct GridPens
    {
        QwtPlotGrid* grid;
        QPen major;
        QPen minor;
    };
    QVector<GridPens> screenPens;
    // The list is filtered by item type, which is what makes the static cast below valid. A plot
    // without a grid gives an empty list, and the loops then do nothing.
    for (QwtPlotItem* item : mPlot->itemList(QwtPlotItem::Rtti_PlotGrid)) {
        auto* grid = static_cast<QwtPlotGrid*>(item);
        screenPens.append({grid, grid->majorPen(), grid->minorPen()});
    }
    // Set up before the first pen is changed, so each way out restores them. It refers to
    // screenPens, which is declared earlier and therefore outlives it.
    const auto restore = qScopeGuard([&screenPens] {
        for (const GridPens& pens : qAsConst(screenPens)) {
            pens.grid->setMajorPen(pens.major);
            pens.grid->setMinorPen(pens.minor);
        }
    });
    for (const GridPens& pens : qAsConst(screenPens)) {
        // Works on a copy of the pen, so width and dotted style stay and only the colour changes.
        QPen major = pens.major;
        major.setColor(Qt::darkGray);
        pens.grid->setMajorPen(major);
        QPen minor = pens.minor;
        minor.setColor(Qt::gray);
        pens.grid->setMinorPen(minor);
    }

    QImage image(mPlot->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and with the backgrounds discarded below nothing else
    // would cover them.
    image.fill(Qt::transparent);
    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasBackground, true);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasFrame, true);
    // Keeps the axes as they look on screen; the flag would draw a box with ticks around the
    // canvas in their place.
    renderer.setLayoutFlag(QwtPlotRenderer::FrameWithScales, false);
    QPainter painter(&image);
    renderer.render(mPlot, &painter, QRectF(image.rect()));
    // The painter lets go of the image before it is handed out.
    painter.end();
    return image;
}

void PlotDialog::onClipboard()
{
    QApplication::clipboard()->setImage(plotImage());
}

void PlotDialog::onExport()
{
    FKSettings settings;
    const QString fileName = Dialogs::getSaveFileName(
        this, tr("Export Data"), nearestExistingDir(diskLastSaveFolder()), tr("Text File (*.txt)"));
    // An empty name means the dialog was cancelled; the remembered folder then stays as it was.
    if (fileName.isEmpty())
        return;
    // Remembered before the write, so the choice is kept even if the write fails.
    settings.setDiskLastSaveDir(QFileInfo(fileName).absolutePath());

    // Appending on purpose: several plots can be collected in one file, which
    // is reached only as a save would reach it.
    QFile file;
    QString cause;
    bool written = openForAppend(file, fileName, QIODevice::WriteOnly | QIODevice::Text, &cause);
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        mPlot->writeText(stream);
        // The stream buffers its text, so a full disk may show only once it is flushed; the status
        // is read after that.
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
        file.close();
        // Closing writes out what the file itself still buffers, so the error is checked again.
        // The earlier result is carried along, so a fault seen before the close still counts.
        written = written && file.error() == QFileDevice::NoError;
        if (!written)
            cause = file.errorString();
    }
    if (!written)
        Dialogs::critical(this, tr("Error"), withCause(tr("Unable to write file."), cause));
}
