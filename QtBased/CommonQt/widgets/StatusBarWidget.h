// One clickable area of the status bar: an icon, a text and, optionally, a
// drop-down arrow, drawn by the widget itself.
#pragma once

#include <QIcon>
#include <QSizePolicy>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStatusBar;

class StatusBarWidget : public QWidget
{
    Q_OBJECT

public:
    // With QSizePolicy::MinimumExpanding the minimum width only grows; with any
    // other policy it follows the text.
    StatusBarWidget(bool showArrow, int widthPolicy, QStatusBar* parent);

    void setText(const QString& text);
    QString text() const { return mText; }
    // The owner sets the icon and repaints.
    void setIcon(const QIcon& icon);
    QIcon icon() const { return mIcon; }
    // The size that holds the icon, the widest of the texts and the arrow.
    QSize statusAreaSize(const QStringList& texts) const;

signals:
    // The widget's top-left corner in global coordinates.
    void clicked(QPoint globalTopLeft);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool mShowArrow;
    QString mText;
    QIcon mIcon;
    int mWidthPolicy;
};
