// The simulated hood behind the controller transport seam: a transport that
// answers every hood command from the model, and a factory that hands it out
// for the hood controller, so the real device class drives the simulation.
// Other controllers cannot be opened through it.
#pragma once

#include "hid/UsbHidFactory.h"

namespace OstrelNative {

class SimulatedHood;

class SimulatedHoodTransport : public USB_HID
{
public:
    explicit SimulatedHoodTransport(SimulatedHood& hood) : mHood(hood) {}
    ~SimulatedHoodTransport() override;

    bool open(uint16_t vendorId, uint16_t productId) override;
    void close() override { mOpen = false; }

protected:
    void write(const HidReport& report) override;
    void read(HidReport& report) override;

private:
    SimulatedHood& mHood;
    bool mOpen = false;
    HidReport mResponse{};
};

class SimulatedHoodHidFactory : public UsbHidFactory
{
public:
    explicit SimulatedHoodHidFactory(SimulatedHood& hood) : mHood(hood) {}
    std::unique_ptr<USB_HID> create(UsbHidVariant variant, int deviceIndex) const override;

private:
    SimulatedHood& mHood;
};

} // namespace OstrelNative
