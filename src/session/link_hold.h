// LinkHold: the window's hold on the link, for as long as the object lives.
//
// Taking the link: enter the hold's activity (Holding, the selected unit marked; or ListChange, for
// the device list's change, which marks no unit), then take the link from the polling worker
// (BUS_ACCESS: pause the worker, wait until it has, clear the scan and read flags). Giving it back, in
// the destructor: BUS_ACCESS_DONE, then the activity left. The destructor runs however the scope is
// left, a return or any exception (std::exception or not), so the link is never left held.
//
//     if (dev_loading || session.Busy().UnitHeld()) return;
//     LinkHold hold(session);
//     ... talk to the unit ...
//
// Window thread only.
#pragma once

#include "session/unit_session.h"

namespace vantrel {

class LinkHold {
public:
    enum Marking { MarkUnit, LinkOnly };

    explicit LinkHold(UnitSession& session, Marking marking = MarkUnit)
        : session_(session), activity_(marking == MarkUnit ? Activity::Holding : Activity::ListChange) {
        session_.Busy().Enter(activity_);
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
        session_.Busy().Leave(activity_);
    }

    UnitSession& session_;
    const Activity activity_;
};

}  // namespace vantrel
