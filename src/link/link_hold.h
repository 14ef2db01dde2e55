// LinkHold: the user-interface thread's hold on the link, for as long as the object lives.
//
// Taking the link: mark the selected unit as held (Dev_Changing), then take the link from the polling
// worker (BUS_ACCESS: pause the worker, wait until it has, clear the scan and read flags). Giving it
// back, in the destructor: BUS_ACCESS_DONE, then Dev_Changing cleared. The destructor runs however the
// scope is left, a return or any exception (std::exception or not), so the link is never left held.
//
//     if (dev_loading || usb.Dev_Changing) return;
//     LinkHold hold(usb);
//     ... talk to the unit ...
//
// The device list's change handler takes the link without marking the unit (LinkHold::LinkOnly); its
// Dev_Changing is then left as it was. User-interface thread only.
#pragma once

#include "link/tusb.h"

namespace vantrel {

class LinkHold {
public:
    enum Marking { MarkUnit, LinkOnly };

    explicit LinkHold(TUSB& usb, Marking marking = MarkUnit) : usb_(usb), marks_(marking == MarkUnit) {
        if (marks_) usb_.Dev_Changing = true;
        try {
            usb_.BUS_ACCESS();
        } catch (...) {
            // The wait processes the window's events; whatever escapes from there must not keep the
            // worker paused either.
            Release();
            throw;
        }
    }
    ~LinkHold() { Release(); }

    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    void Release() noexcept {
        usb_.BUS_ACCESS_DONE();
        if (marks_) usb_.Dev_Changing = false;
    }

    TUSB& usb_;
    const bool marks_;
};

}  // namespace vantrel
