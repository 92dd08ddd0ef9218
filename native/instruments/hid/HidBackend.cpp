/*
 * Adapts hidapi to the abstract backend and connection classes, with one process-wide backend
 * built on first use. Listing and opening both initialise the library first. A successful open
 * hands the raw device handle to a connection object, which owns it and closes it on destruction.
 */
#include "hid/HidBackend.h"

#include "system/Exception.h"

#include <hidapi.h>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace OstrelNative {

HidConnection::~HidConnection() = default;
HidBackend::~HidBackend() = default;

namespace {

class HidapiConnection : public HidConnection
{
public:
    explicit HidapiConnection(hid_device* device) : mDevice(device) {}
    ~HidapiConnection() override { hid_close(mDevice); }

    int write(const uint8_t* data, std::size_t length) override { return hid_write(mDevice, data, length); }

    int read(uint8_t* data, std::size_t length, int timeoutMs) override
    {
        return hid_read_timeout(mDevice, data, length, timeoutMs);
    }

private:
    hid_device* mDevice;
};

class HidapiBackend : public HidBackend
{
public:
    std::vector<HidDeviceInfo> enumerate(uint16_t vendorId, uint16_t productId) override
    {
        initialise();
        std::vector<HidDeviceInfo> devices;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (const hid_device_info* info = list; info; info = info->next) {
            // An entry without a path could not be opened later, so it is skipped. The path is
            // copied into a string here because the list is freed before returning.
            if (info->path)
                devices.push_back({info->path, info->vendor_id, info->product_id});
        }
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<HidConnection> open(const std::string& path, int& error) override
    {
        initialise();
        error = 0;
        hid_device* device = hid_open_path(path.c_str());
        if (!device) {
            error = openError(path);
            return nullptr;
        }
        return std::make_unique<HidapiConnection>(device);
    }

private:
    // hidapi keeps no errno of its failed open (it frees and formats after
    // the open(2)), so the node is opened the same way once more to learn why.
    static int openError(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
        // The second open succeeded, so the first failure's reason is unknown; EIO keeps it from
        // being taken for a permission refusal.
        return EIO;
    }

    void initialise()
    {
        // Runs once per backend: after a failed hid_init, mUsable stays false and each later call
        // throws without trying again.
        std::call_once(mInitialised, [this] { mUsable = hid_init() == 0; });
        if (!mUsable)
            throw IOException();
    }

    std::once_flag mInitialised;
    bool mUsable = false;
};

} // namespace

HidBackend& systemHidBackend()
{
    static HidapiBackend backend;
    return backend;
}

} // namespace OstrelNative
