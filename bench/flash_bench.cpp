// A full firmware write of a SPI-only unit (SYA, 6.1 MB image) and a QPI unit (YRB, 13 MB image) on the
// in-process bench: chip erase, program, verify, release. Reports the USB writes and pin bytes sent
// against what the batching requires (ten SPI or twenty QPI pages per write, 3,072- or 14,336-byte read
// chunks), the processor time of the whole write, of staging alone and of the emulated board, and the
// longest stretch of processor time in which the link neither slept nor let the window process events.
#include <benchmark/benchmark.h>

#include "flash_required.h"
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "emulator/parts/board.h"
#include "firmware/catalogue.h"
#include "firmware/messages.h"
#include "firmware/synthetic_container.h"
#include "link/staging_flash.h"
#include "link/tusb.h"

namespace vantrel {
namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class GapStatus : public RecordingStatus {
  public:
    void ProcessMessages() override { Yield(); }
    void Yield() {
        double now = ThreadCpuSeconds();
        longest = std::max(longest, now - last);
        last = now;
    }
    double last = ThreadCpuSeconds();
    double longest = 0;
};

class GapClock : public Clock {
  public:
    GapClock(VirtualClock& c, GapStatus& s) : c_(c), s_(s) {}
    uint64_t NowMs() override { return c_.NowMs(); }
    uint64_t NowUs() override { return c_.NowUs(); }
    void SleepMs(uint32_t ms) override {
        s_.Yield();
        c_.SleepMs(ms);
    }

  private:
    VirtualClock& c_;
    GapStatus& s_;
};

using benchutil::ContainerDir;
using benchutil::Required;
using benchutil::RequiredFor;

// Staging alone: the page and read sequences of the whole image, without any USB or board.
double StagingSeconds(const std::vector<uint8_t>& image, bool qpi) {
    double start = ThreadCpuSeconds();
    staging::Pins pins;
    pins.reserve(65536);
    uint64_t total = 0;
    for (uint32_t done = 0; done < image.size(); done += 256) {
        uint32_t n = std::min<uint32_t>(256, uint32_t(image.size()) - done);
        pins.clear();
        if (qpi) {
            staging::QpiPageProgram(pins, done, image.data() + done, n);
        } else {
            staging::SpiPageProgram(pins, done, image.data() + done, n);
        }
        total += pins.size();
    }
    benchmark::DoNotOptimize(total);
    return ThreadCpuSeconds() - start;
}

void FullWrite(benchmark::State& state, const char* serial) {
    std::string code = std::string(serial).substr(0, 3);
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
    for (auto _ : state) {
        VirtualClock clock;
        GapStatus status;
        GapClock linkClock(clock, status);
        emu::Bench bench(clock);
        emu::DeviceConfig config;
        config.serial = serial;
        emu::Device& d = bench.AddDevice(config);
        d.SetPinBytesPerSecond(1000000);
        d.EnableCapture(false);
        emu::BoardPartsOptions options;
        options.flash_timing.chip_erase_us = 2'000'000;
        emu::BoardParts parts = emu::AttachBoardParts(d, options);
        TUSB usb(status, linkClock, emu::InProcessLibrary(bench));
        usb.USB_Find_Devices(false);
        usb.NumDevices = usb.t_NumDevices;
        usb.DevInfo = usb.t_DevInfo;
        usb.FirmwareDirectory = ContainerDir();
        CollectingMessages messages;
        usb.FirmwareMessages = &messages;
        d.ResetStats();

        status.longest = 0;
        status.last = ThreadCpuSeconds();
        double start = ThreadCpuSeconds();
        uint8_t result = usb.USB_FLASH_PROGRAM(false, 0, true, true, true);
        bool finished = usb.USB_FLASH_PROGRAM_FINISH();
        double total = ThreadCpuSeconds() - start;
        if (result != TUSB::PROGRAM_DONE || !finished) state.SkipWithError("the write failed");

        emu::DeviceStats stats = d.Stats();
        bool qpi = d.Bus() == emu::BusVariant::FourLine;
        Required req = RequiredFor(fw.fpga_size, qpi);
        std::vector<uint8_t> image(parts.flash->Memory().begin(),
                                   parts.flash->Memory().begin() + fw.fpga_size);
        double staging = StagingSeconds(image, qpi);

        state.counters["usb_writes"] = double(stats.write_calls);
        state.counters["usb_writes_required"] = double(req.program_writes + req.verify_writes);
        state.counters["pin_bytes"] = double(stats.pin_bytes);
        state.counters["pin_bytes_required"] = double(req.program_pin_bytes + req.verify_pin_bytes);
        state.counters["cpu_s_total"] = total;
        state.counters["cpu_s_staging"] = staging;
        state.counters["cpu_s_emulation_and_link"] = total - staging;
        state.counters["longest_cpu_ms_without_yield"] = status.longest * 1000;
        state.counters["virtual_s_on_wire"] = double(clock.NowMs()) / 1000;
    }
}

BENCHMARK_CAPTURE(FullWrite, SYA_spi, "SYA20117")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullWrite, YRB_qpi, "YRB10001")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
