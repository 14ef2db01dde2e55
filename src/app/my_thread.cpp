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
}

void TMyThread::WaitFor() {
    Terminate();
    if (thread_.joinable()) thread_.join();
}

void TMyThread::Execute() {
    while (!terminated_.load()) {
        Pass();
        F_pace.SleepMs(1);
    }
}

void TMyThread::Pass() {
    PollHandshake& f = F_usb.Flags;
    if (f.Pause_Ack && !f.Pause_Req) {
        f.Pause_Ack = false;
        return;
    }
    if (f.Pause_Ack) return;  // paused: nothing but sleep
    if (f.Pause_Req) {
        f.Pause_Ack = true;
    } else if (f.Scan_Ack && !f.Scan_Req) {
        f.Scan_Ack = false;
    } else if (!f.Scan_Ack) {
        if (f.Read_Ack && !f.Read_Req) {
            f.Read_Ack = false;
        } else if (!f.Read_Ack) {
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
            } else if (f.Read_Req) {
                if (F_Label) F_Label("Read");
                ReadBranch();
            }
        }
    }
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
