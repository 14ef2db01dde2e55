#include "app/my_thread.h"

#include <exception>

namespace vantrel {

TMyThread::TMyThread(bool aTEST_FEATURES, TUSB& ausb, PostLabel aLabel, Clock* pace)
    : F_TEST_FEATURES(aTEST_FEATURES),
      F_usb(ausb),
      F_pace(pace ? *pace : ausb.clock()),
      F_Label(std::move(aLabel)) {
    F_usb.Flags.Pause_Req = false;
    F_usb.Flags.Scan_Ack = false;
    F_usb.Flags.Read_Ack = false;
    thread_ = std::thread([this] { Execute(); });
}

TMyThread::~TMyThread() {
    WaitFor();
}

void TMyThread::Terminate() {
    terminated_ = true;
    F_usb.Flags.Wake.Raise();
}

void TMyThread::WaitFor() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TMyThread::Execute() {
    WakeSignal& wake = F_usb.Flags.Wake;
    for (;;) {
        // The count first, then the flags: a request written after this look raises the count past
        // `seen`, and the wait below returns at once.
        const uint64_t seen = wake.Raised();
        if (terminated_.load()) break;
        if (!Pass()) F_pace.WaitRaised(wake, seen, Clock::kNoLimit);
    }
}

bool TMyThread::Pass() {
    passes_.fetch_add(1);
    PollHandshake& f = F_usb.Flags;
    if (f.Pause_Ack && !f.Pause_Req) {
        f.Pause_Ack = false;
        return true;
    }
    if (f.Pause_Ack) return false;  // paused: nothing but wait
    if (f.Pause_Req) {
        f.Pause_Ack = true;
        return true;
    }
    if (f.Scan_Ack) {
        if (f.Scan_Req) return false;  // the scan's result waits for the user-interface thread
        f.Scan_Ack = false;
        return true;
    }
    if (f.Read_Ack) {
        if (f.Read_Req) return false;  // the block waits for the user-interface thread
        f.Read_Ack = false;
        return true;
    }
    if (f.Scan_Req) {
        if (F_Label) F_Label("Scan");
        try {
            F_usb.USB_Find_Devices(F_TEST_FEATURES);
        } catch (const std::exception& e) {
            // A driver without the enumeration functions: no device can be listed.
            F_usb.t_NumDevices = 0;
            F_usb.Changed = true;
            if (F_Label) F_Label(e.what());
        }
        f.Scan_Ack = true;
        return true;
    }
    if (f.Read_Req) {
        if (F_Label) F_Label("Read");
        ReadBranch();
        return true;
    }
    return false;  // nothing asked
}

void TMyThread::ReadBranch() {
    PollHandshake& f = F_usb.Flags;
    const uint32_t index = f.Read_Index_Req.load();
    f.Read_Index = index;
    uint8_t result = READ_FAILED;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        try {
            result = F_usb.FPGA_READ_BYTES(index, F_usb.t_rx_reg.data(), 0, kRegisterBlockSize, true);
        } catch (const std::exception&) {
            result = READ_FAILED;  // counts as a failed attempt
        }
        if (result != READ_DONE) continue;
        if (F_usb.t_rx_reg[0] == 'G' && F_usb.t_rx_reg[1] == 'W') break;
        result = READ_NO_SIGNATURE;
    }
    f.Read_Result = result;
    f.Read_Ack = true;
}

}  // namespace vantrel
