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
        usb = MakeLink(status, clock, emu::InProcessLibrary(bench, std::move(missing)));
        UseFirmwareIn("");
    }
    // A link reporting to `to`, on `library` and `link_clock`, addressing units_for_link when a fixture
    // set it.
    std::unique_ptr<TUSB> MakeLink(LinkStatus& to, Clock& link_clock, std::shared_ptr<d2xx::SymbolSource> library) {
        return units_for_link ? std::make_unique<TUSB>(to, link_clock, *units_for_link, std::move(library))
                              : std::make_unique<TUSB>(to, link_clock, std::move(library));
    }
    // The link takes its firmware from the container and build outputs in `dir` (empty: beside the
    // program), as the program gives it its image source; the readers' messages go to `messages`.
    void UseFirmwareIn(const std::string& dir, MessageSink* messages = nullptr) {
        usb->Images = std::make_shared<ContainerImages>(dir, messages);
    }
    // One scan, then hand the list over as the main window does.
    void Scan() {
        ASSERT_TRUE(usb->USB_Find_Devices(false, scan));
        usb->Units().NumDevices = scan.count;
        for (uint32_t i = 0; i < usb->Units().NumDevices; ++i) usb->Units().DevInfo[i] = scan.units[i];
    }
    emu::Device& Add(const std::string& serial, const std::string& custom = "") {
        emu::DeviceConfig c;
        c.serial = serial;
        c.custom_name = custom;
        return bench.AddDevice(c);
    }
    std::string SerialAt(uint32_t i) const { return scan.units[i].Serial; }

    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench{clock};
    // The unit list the link addresses, when a fixture keeps it elsewhere (a session); else the link's own.
    UnitList* units_for_link = nullptr;
    std::unique_ptr<TUSB> usb;
    ScanResult scan;  // what the scans found, kept from scan to scan as the worker keeps it
};

}  // namespace vantrel
