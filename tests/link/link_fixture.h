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
