// A button that is only its picture: drawn at its own size at the top-left
// corner, with no frame and no pressed or focus look.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

class ImagePushButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ImagePushButton(const QPixmap& picture, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap mPicture;
};
