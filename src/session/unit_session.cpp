/*
 * Takes the link from the polling worker by raising the pause request and polling for its
 * acknowledgement; giving it back drops the request.
 */
#include "session/unit_session.h"

namespace vantrel {

void UnitSession::BUS_ACCESS() {
    Flags.Pause_Req = true;
    while (!Flags.Pause_Ack) {
        if (pause_wait_) pause_wait_();
        clock_.SleepMs(1);
    }
    Flags.Scan_Req = false;
    Flags.Scan_Ack = false;
    Flags.Read_Req = false;
    Flags.Read_Ack = false;
    Read_Now = false;
}

void UnitSession::BUS_ACCESS_DONE() {
    Flags.Pause_Req = false;
}

}  // namespace vantrel
