/*
 * Answers reports from the hood model in place of a device: a write passes the report to the hood
 * and stores the answer, and a later read returns it. Both throw until open has accepted the
 * controller's ids. The factory hands this transport out for Ombrion device 0 only.
 */
#include "sim/SimulatedHoodTransport.h"

#include "sim/SimulatedHood.h"

namespace OstrelNative {

namespace {

// A controller the simulation does not have.
class AbsentTransport : public USB_HID
{
public:
    bool open(uint16_t, uint16_t) override { throw IOException(); }
    void close() override {}

protected:
    void write(const HidReport&) override { throw HidWriteException(); }
    void read(HidReport&) override { throw HidReadException(); }
};

} // namespace

SimulatedHoodTransport::~SimulatedHoodTransport() = default;

bool SimulatedHoodTransport::open(uint16_t vendorId, uint16_t productId)
{
    if (vendorId != kControllerVendorId || productId != kOmbrionProductId)
        throw IOException();
    mOpen = true;
    return true;
}

void SimulatedHoodTransport::write(const HidReport& report)
{
    if (!mOpen)
        throw HidWriteException();
    // One answer is kept, so a second write before a read replaces the first.
    mResponse = mHood.answer(report);
}

void SimulatedHoodTransport::read(HidReport& report)
{
    if (!mOpen)
        throw HidReadException();
    report = mResponse;
}

std::unique_ptr<USB_HID> SimulatedHoodHidFactory::create(UsbHidVariant variant, int deviceIndex) const
{
    if (variant != UsbHidVariant::Ombrion || deviceIndex != 0)
        return std::make_unique<AbsentTransport>();
    return std::make_unique<SimulatedHoodTransport>(mHood);
}

} // namespace OstrelNative
