// Host cost of staging register frames, and the USB traffic of one 512-byte register block read on
// each bus variant, counted by the emulated bridge.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "link/staging.h"
#include "link/tusb.h"

namespace vantrel {
namespace {

void BM_StageFourLineRead512(benchmark::State& state) {
    size_t pins = 0;
    for (auto _ : state) {
        staging::Pins header = staging::FourLineHeader(0, true);
        staging::Pins clocks = staging::FourLineReadClocks(512);
        benchmark::DoNotOptimize(header.data());
        benchmark::DoNotOptimize(clocks.data());
        pins = header.size() + clocks.size();
    }
    state.counters["pin_bytes"] = double(pins);
    state.counters["ns_per_pin_byte"] =
        benchmark::Counter(double(pins) * double(state.iterations()), benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_StageFourLineRead512);

void BM_DecodeFourLineRead512(benchmark::State& state) {
    std::vector<uint8_t> samples(2048, 0x5A), out(512);
    for (auto _ : state) {
        staging::DecodeFourLineRead(samples.data(), 512, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeFourLineRead512);

// A whole 512-byte block read through the link and the emulated unit (virtual clock: no waiting).
void BM_BlockReadEndToEnd(benchmark::State& state) {
    VirtualClock clock;
    RecordingStatus status;
    emu::Bench bench(clock);
    emu::DeviceConfig c;
    c.serial = state.range(0) ? "YRB00042" : "ZNA10234";
    emu::Device& dev = bench.AddDevice(c);
    TUSB usb(status, clock, emu::InProcessLibrary(bench));
    ScanResult scan;
    usb.USB_Find_Devices(false, scan);
    usb.Units().NumDevices = scan.count;
    usb.Units().DevInfo = scan.units;
    uint8_t block[512];
    bench.ResetStats();
    dev.ResetStats();
    uint64_t reads = 0;
    for (auto _ : state) {
        if (usb.FPGA_READ_BYTES(0, block, 0, 512, true) != READ_DONE) state.SkipWithError("read failed");
        ++reads;
    }
    emu::DeviceStats s = dev.Stats();
    uint64_t calls = 0;
    for (auto& [name, n] : bench.Calls()) calls += n;
    state.counters["driver_calls"] = double(calls) / double(reads);
    state.counters["usb_writes"] = double(s.write_calls) / double(reads);
    state.counters["bytes_written"] = double(s.bytes_written) / double(reads);
    state.counters["samples_read"] = double(s.samples_read) / double(reads);
    state.SetLabel(state.range(0) ? "four-line" : "two-wire");
}
BENCHMARK(BM_BlockReadEndToEnd)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
