// The clipboard data of a table copy: the bytes of each format as they were
// made, handed out unchanged.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QMimeData>

class ExportMimeData : public QMimeData
{
    Q_OBJECT

public:
    ExportMimeData();
    ~ExportMimeData() override;

    void setData(const QString& format, const QByteArray& data);
    bool hasFormat(const QString& format) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& format, QVariant::Type type) const override;

private:
    QMap<QString, QByteArray> mData;
};
