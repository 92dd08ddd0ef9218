// One row of the colormap dialog: a radio button with a colormap's name beside
// a colour bar of that colormap. Clicking either selects the row.
#pragma once

#include "image/ImageColormap.h"

#include <QWidget>

class DistributionColormapWidget;
class QButtonGroup;
class QRadioButton;

class ImageColormapButton : public QWidget
{
    Q_OBJECT

public:
    ImageColormapButton(OstrelNative::ImageColormapGenerator::EStandardColormap id, QWidget* parent,
                        QButtonGroup* group);

    OstrelNative::ImageColormapGenerator::EStandardColormap colormapId() const { return mId; }
    QRadioButton* radioButton() const { return mRadioButton; }
    DistributionColormapWidget* colourBar() const { return mColourBar; }

signals:
    void colormapSelected(OstrelNative::ImageColormapGenerator::EStandardColormap id);

public slots:
    void onRadioButtonClicked(bool checked);
    void onColormapClicked();

private:
    OstrelNative::ImageColormapGenerator::EStandardColormap mId;
    QRadioButton* mRadioButton = nullptr;
    DistributionColormapWidget* mColourBar = nullptr;
};
