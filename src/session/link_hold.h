// LinkHold: the window's hold on the link, for as long as the object lives.
//
// Taking the link: mark the selected unit as held (Dev_Changing), then take the link from the polling
// worker (BUS_ACCESS: pause the worker, wait until it has, clear the scan and read flags). Giving it
// back, in the destructor: BUS_ACCESS_DONE, then Dev_Changing cleared. The destructor runs however the
// scope is left, a return or any exception (std::exception or not), so the link is never left held.
//
//     if (dev_loading || session.Dev_Changing) return;
//     LinkHold hold(session);
//     ... talk to the unit ...
//
// The device list's change handler takes the link without marking the unit (LinkHold::LinkOnly); its
// Dev_Changing is then left as it was. User-interface thread only.
#pragma once

#include "session/unit_session.h"

namespace vantrel {

class LinkHold {
public:
    enum Marking { MarkUnit, LinkOnly };

    explicit LinkHold(UnitSession& session, Marking marking = MarkUnit) : session_(session), marks_(marking == MarkUnit) {
        if (marks_) session_.Dev_Changing = true;
        try {
            session_.BUS_ACCESS();
        } catch (...) {
            // The wait runs the window's wait step; whatever escapes from there must not keep the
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
        session_.BUS_ACCESS_DONE();
        if (marks_) session_.Dev_Changing = false;
    }

    UnitSession& session_;
    const bool marks_;
};

}  // namespace vantrel
