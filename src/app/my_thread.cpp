#include "app/my_thread.h"

#include <exception>

namespace vantrel {

TMyThread::TMyThread(bool aTEST_FEATURES, TUSB& ausb, UnitSession& asession, PostLabel aLabel, Clock* pace)
    : F_TEST_FEATURES(aTEST_FEATURES),
      F_usb(ausb),
      F_session(asession),
      F_pace(pace ? *pace : ausb.clock()),
      F_Label(std::move(aLabel)) {
    F_session.Flags.Pause_Req = false;
    F_session.Flags.Scan_Ack = false;
    F_session.Flags.Read_Ack = false;
    thread_ = std::thread([this] { Execute(); });
}

TMyThread::~TMyThread() {
    WaitFor();
}

void TMyThread::Terminate() {
    terminated_ = true;
    F_session.Flags.Wake.Raise();
}

void TMyThread::WaitFor() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TMyThread::Execute() {
    WakeSignal& wake = F_session.Flags.Wake;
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
    PollHandshake& f = F_session.Flags;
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
        ScanResult& scan = F_session.WorkerScan();
        try {
            F_usb.USB_Find_Devices(F_TEST_FEATURES, scan);
        } catch (const std::exception& e) {
            // A driver without the enumeration functions: no device can be listed.
            scan.count = 0;
            scan.changed = true;
            if (F_Label) F_Label(e.what());
        }
        F_session.HandOverScan();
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
    PollHandshake& f = F_session.Flags;
    const uint32_t index = f.Read_Index_Req.load();
    RegisterBlock& block = F_session.WorkerBlock();
    uint8_t result = READ_FAILED;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        try {
            result = F_usb.FPGA_READ_BYTES(index, block.data(), 0, kRegisterBlockSize, true);
        } catch (const std::exception&) {
            result = READ_FAILED;  // counts as a failed attempt
        }
        if (result != READ_DONE) continue;
        if (block[0] == 'G' && block[1] == 'W') break;
        result = READ_NO_SIGNATURE;
    }
    F_session.HandOverBlock(index, result);
}

}  // namespace vantrel
