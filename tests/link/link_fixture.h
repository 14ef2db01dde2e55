// A link on an in-process bench, both on one virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "firmware/container_images.h"
#include "link/tusb.h"

namespace vantrel {

class TUSBTestAccess {
public:
    explicit TUSBTestAccess(TUSB& usb) : usb_(usb) {}
    bool BUFF_ADD(uint8_t b) { return usb_.BUFF_ADD(b); }
    bool BUFF_ADD_N(uint8_t b, uint32_t n) { return usb_.BUFF_ADD_N(b, n); }
    bool BUFF_ADD_SB(uint8_t base, uint8_t v) { return usb_.BUFF_ADD_SB(base, v); }
    bool BUFF_ADD_QB(uint8_t base, uint8_t v) { return usb_.BUFF_ADD_QB(base, v); }
    bool BUFF_FLUSH() { return usb_.BUFF_FLUSH(); }
    uint32_t& buffer_pos() { return usb_.buffer_pos; }
    const std::vector<uint8_t>& buffer() { return usb_.buffer; }
    bool Open(uint32_t index, uint8_t mask, uint8_t preset) {
        return usb_.USB_OPEN_BITBANG(index, mask, 3000000, preset);
    }
    bool Close() { return usb_.USB_CLOSE(); }
    bool HandleOpen() const { return usb_.ftHandle != nullptr; }

private:
    TUSB& usb_;
};

class LinkTest : public ::testing::Test {
protected:
    void Start(std::set<std::string> missing = {}) {
        usb = std::make_unique<TUSB>(status, clock, emu::InProcessLibrary(bench, std::move(missing)));
        UseFirmwareIn("");
    }
    // The link takes its firmware from the container and build outputs in `dir` (empty: beside the
    // program), as the program gives it its image source; the readers' messages go to `messages`.
    void UseFirmwareIn(const std::string& dir, MessageSink* messages = nullptr) {
        usb->Images = std::make_shared<ContainerImages>(dir, messages);
    }
    // One scan, then hand the list over as the main window does.
    void Scan() {
        ASSERT_TRUE(usb->USB_Find_Devices(false));
        usb->NumDevices = usb->t_NumDevices;
        for (uint32_t i = 0; i < usb->NumDevices; ++i) usb->DevInfo[i] = usb->t_DevInfo[i];
    }
    emu::Device& Add(const std::string& serial, const std::string& custom = "") {
        emu::DeviceConfig c;
        c.serial = serial;
        c.custom_name = custom;
        return bench.AddDevice(c);
    }
    std::string SerialAt(uint32_t i) const { return usb->t_DevInfo[i].Serial; }

    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench{clock};
    std::unique_ptr<TUSB> usb;
};

}  // namespace vantrel
