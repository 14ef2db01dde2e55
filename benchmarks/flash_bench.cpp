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

#include "app/unit_update.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "emulator/parts/board.h"
#include "firmware/catalogue.h"
#include "firmware/container_images.h"
#include "firmware/messages.h"
#include "firmware/synthetic_container.h"
#include "link/staging_flash.h"
#include "link/tusb.h"

namespace vantrel {
namespace {

using benchutil::ContainerDir;
using benchutil::Required;
using benchutil::RequiredFor;
using benchutil::StagingSeconds;
using benchutil::ThreadCpuSeconds;

void FullWrite(benchmark::State& state, const char* serial) {
    std::string code = std::string(serial).substr(0, 3);
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
    for (auto _ : state) {
        VirtualClock clock;
        ProgressStatus status;
        YieldingClock linkClock(clock, status);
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
        ScanResult scan;
        usb.USB_Find_Devices(false, scan);
        usb.Units().NumDevices = scan.count;
        usb.Units().DevInfo = scan.units;
        CollectingMessages messages;
        usb.Images = std::make_shared<ContainerImages>(ContainerDir(), &messages);
        d.ResetStats();

        status.ResetGaps();
        double start = ThreadCpuSeconds();
        uint8_t result = ProgramFpgaImage(usb, 0, false, true, true, true);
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
        state.counters["longest_cpu_ms_without_yield"] =
            std::chrono::duration<double, std::milli>(status.longest_gap).count();
        state.counters["virtual_s_on_wire"] = double(clock.NowMs()) / 1000;
    }
}

BENCHMARK_CAPTURE(FullWrite, SYA_spi, "SYA20117")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullWrite, YRB_qpi, "YRB10001")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
