#include "results/PlotDialog.h"

#include "results/Plot.h"
#include "settings/FKSettings.h"
#include "widgets/Dialogs.h"

#include <qwt_plot_renderer.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextStream>
#include <QVBoxLayout>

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
    QImage image(mPlot->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, true);
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardCanvasBackground, true);
    renderer.setLayoutFlag(QwtPlotRenderer::FrameWithScales, false);
    QPainter painter(&image);
    renderer.render(mPlot, &painter, QRectF(image.rect()));
    return image;
}

void PlotDialog::onClipboard()
{
    QApplication::clipboard()->setImage(plotImage());
}

void PlotDialog::onExport()
{
    FKSettings settings;
    const QString fileName = Dialogs::getSaveFileName(this, tr("Export Data"), settings.diskLastSaveDir(),
                                                      tr("Text File (*.txt)"));
    if (fileName.isEmpty())
        return;
    settings.setDiskLastSaveDir(QFileInfo(fileName).absolutePath());

    // Appending on purpose: several plots can be collected in one file.
    QFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    if (written) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        mPlot->writeText(stream);
        stream.flush();
        written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    if (!written)
        Dialogs::critical(this, tr("Error"), tr("Unable to write file."));
}
