// A label that looks like a hyperlink (blue, underlined, an optional icon in
// front) and tells its owner when it is clicked; the owner decides what the
// link does and keeps what it needs in tag and data.
#pragma once

#include <QPixmap>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QLabel;

class LinkedTextLabel : public QWidget
{
    Q_OBJECT

public:
    explicit LinkedTextLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setText(const QString& text);
    QString text() const;
    void setIcon(const QPixmap& picture);

    QLabel* iconLabel() const { return mIconLabel; }
    QLabel* textLabel() const { return mTextLabel; }

    // For the owner's use.
    int tag = -1;
    QVariant data;

signals:
    void labelClicked(LinkedTextLabel* label);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QHBoxLayout* mLayout = nullptr;
    QLabel* mIconLabel = nullptr;
    QLabel* mTextLabel = nullptr;
};
