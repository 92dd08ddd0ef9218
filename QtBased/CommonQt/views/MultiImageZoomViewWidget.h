// A zoom view that overlays up to three 16-bit images as the red, green and
// blue parts of one picture, each through its own display transform. Images
// of different sizes are centred on each other. There is no colormap: a
// channel's display value is its colour byte. Only the visible part of each
// channel is resampled, into one viewport-sized picture.
#pragma once

#include "views/ZoomViewWidget.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {
class ImageTransform;
class RawImage;
class ViewMapper;
}

class MultiImageZoomViewWidget : public ZoomViewWidget
{
    Q_OBJECT

public:
    enum EChannel { Red = 0, Green = 1, Blue = 2 };

    explicit MultiImageZoomViewWidget(QWidget* parent = nullptr);
    ~MultiImageZoomViewWidget() override;

    // The image stays the caller's and must outlive its showing. Physical
    // sizes in millimetres, zeros when none.
    void setChannelImage(EChannel channel, OstrelNative::RawImage* image, float widthMm, float heightMm);
    void clearChannel(EChannel channel);
    void updateSceneRect();
    bool hasImage() const override;

    QPoint channelOffset(EChannel channel) const;
    const OstrelNative::ImageTransform* channelTransform(EChannel channel) const;
    const QImage* compositeImage() const { return mComposite.get(); }
    void renderComposite();

public slots:
    void on_redTransformLowFracChanged(float fraction);
    void on_greenTransformLowFracChanged(float fraction);
    void on_blueTransformLowFracChanged(float fraction);
    void on_transformLowFracChanged(EChannel channel, float fraction);
    void on_redTransformHighFracChanged(float fraction);
    void on_greenTransformHighFracChanged(float fraction);
    void on_blueTransformHighFracChanged(float fraction);
    void on_transformHighFracChanged(EChannel channel, float fraction);
    void on_redTransformInvertChanged(bool invert);
    void on_greenTransformInvertChanged(bool invert);
    void on_blueTransformInvertChanged(bool invert);
    void on_transformInvertChanged(EChannel channel, bool invert);

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    struct Channel
    {
        std::unique_ptr<OstrelNative::ViewMapper> mapper;
        std::unique_ptr<OstrelNative::ImageTransform> transform;
        OstrelNative::RawImage* image = nullptr;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        // Where the mapper's view lies in the viewport.
        QPoint viewOrigin;
    };

    Channel* validChannel(int channel);
    void transformEdited();
    // Brings a channel's mapper in step with the view; true when anything changed.
    bool syncChannel(Channel& channel);
    bool syncChannels();

    std::unique_ptr<QImage> mComposite;
    std::array<Channel, 3> mChannels;
    bool mCompositeDirty = false;
    std::vector<uint16_t> mBuffer;
};
