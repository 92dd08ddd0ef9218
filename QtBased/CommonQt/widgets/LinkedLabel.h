// A picture that opens a web address in the system's browser when clicked.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

class LinkedLabel : public QLabel
{
    Q_OBJECT

public:
    LinkedLabel(const QString& url, const QPixmap& picture, QWidget* parent = nullptr);

    QString url() const { return mUrl; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString mUrl;
};
