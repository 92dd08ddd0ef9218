// Tells the imager manager that an instrument controller may have arrived on
// the bus, so it looks for new instruments. Only arrivals count: a vanished
// instrument is noticed by its polling thread or by a failing command.
#pragma once

#include <QObject>
#include <QString>

class DeviceMonitor : public QObject
{
    Q_OBJECT

public:
    ~DeviceMonitor() override;

    // Starts watching; a monitor that cannot watch stays silent.
    virtual void start() = 0;

    // Whether a device event is the arrival of one of the controllers: an
    // "add" of a device whose USB vendor id (four hex digits, any case) is the
    // controllers' vendor id.
    static bool isControllerArrival(const QString& action, const QString& vendorId);

signals:
    void controllerArrived();

protected:
    // What the platform reports; emits controllerArrived for an arrival.
    void handleDeviceEvent(const QString& action, const QString& vendorId);
};
