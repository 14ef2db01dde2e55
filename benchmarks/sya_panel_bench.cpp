// UpdateControls of the multiviewer panel for a VGRD-16W (HNA, 16 windows, every per-window control)
// on the in-process bench, offscreen. The panel is arranged once; each iteration hands it a register
// block that differs from the one it shows in every setting (two blocks taken in turn), as a unit
// whose settings were all changed between two polls, so every control the block names is set.
// Reported: processor time per refresh (use --benchmark_repetitions for the median).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QWidget>
#include <memory>
#include <vector>

#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "link/clock.h"
#include "link/link_status.h"
#include "link/tusb.h"
#include "session/unit_session.h"
#include "panels/common/dialog_service.h"
#include "panels/common/panel_host.h"
#include "panels/multiviewer/sya_format.h"
#include "panels/multiviewer/sya_panel.h"

namespace vantrel {
namespace {

class Host : public PanelHost {
  public:
    DialogService& Dialogs() override { return dialogs; }
    void ShowStatus(const QString&) override {}  // a refresh notes nothing
    ScriptedDialogService dialogs;
};

// Two blocks that differ in every setting of the panel: statuses, lists, check boxes, meter fields,
// graticule bars, texts.
std::vector<uint8_t> Block(const std::vector<uint8_t>& head, int variant) {
    std::vector<uint8_t> b(head.begin(), head.begin() + 6);
    b.resize(kRegisterBlockSize, 0);
    const bool one = variant == 1;
    for (int n = 0; n < 16; ++n) {
        b[size_t(16 + 2 * n)] = one ? 0x85 : 0x04;
        b[size_t(17 + 2 * n)] = one ? 0x06 : 0x04;
        b[size_t(64 + n)] = uint8_t(one ? n : 127 - n);
    }
    b[48] = one ? 1 : 5;
    b[49] = one ? 0 : 5;
    b[50] = one ? 3 : 16;
    b[51] = one ? 0 : 1;
    b[52] = one ? 0 : 1;
    b[53] = one ? 15 : 7;
    b[54] = one ? 0 : 4;
    b[55] = one ? 0x10 : 0x23;
    for (int i = 0; i < 8; ++i) b[size_t(56 + i)] = one ? 0x10 : 0x32;
    b[80] = one ? 1 : 2;
    b[81] = one ? 15 : 20;
    b[82] = one ? 8 : 12;
    b[84] = one ? 0 : 3;
    b[85] = one ? 7 : 1;
    b[86] = one ? 0 : 2;
    b[87] = one ? 1 : 2;
    b[88] = one ? 0 : 1;
    b[90] = one ? 2 : 5;
    b[91] = one ? 2 : 6;
    b[92] = one ? 0 : 3;
    b[93] = one ? 9 : 29;
    b[94] = one ? 1 : 0;
    b[96] = one ? 15 : 9;
    b[97] = one ? 8 : 16;
    b[98] = one ? 0 : 2;
    for (int i = 99; i <= 110; ++i) b[size_t(i)] = one ? 0xFF : 0x00;
    for (int i = 101; i <= 104; ++i) b[size_t(i)] = one ? 20 : 10;
    b[111] = one ? 2 : 3;
    for (int i = 112; i < 120; ++i) b[size_t(i)] = one ? 0x55 : 0xAA;
    b[124] = one ? 0x27 : 0x4A;
    b[125] = one ? 0x11 : 0x26;
    b[126] = one ? 36 : 50;
    b[127] = one ? 40 : 60;
    const std::vector<uint8_t> preset = sya::GraticulePresetBlock(one ? 0 : 1, 16);
    std::copy(preset.begin(), preset.end(), b.begin() + 128);
    for (int n = 0; n < 16; ++n) {
        const std::string text = (one ? "CAM " : "SOURCE ") + std::to_string(n + 1);
        std::copy(text.begin(), text.end(), b.begin() + 256 + 16 * n);
    }
    return b;
}

void BM_UpdateControls16Windows(benchmark::State& state) {
    VirtualClock clock;
    emu::Bench bench(clock);
    bench.AddDevice({.serial = "HNA30021"});
    RecordingStatus status;
    UnitSession session(clock);
    TUSB usb(status, clock, session, emu::InProcessLibrary(bench));
    Host host;
    QWidget window;
    auto* devices = new QComboBox(&window);
    auto* panel = new TSYA_Panel(&window, {session, usb}, devices, new QWidget(&window), host);
    ScanResult scan;
    usb.USB_Find_Devices(false, scan);
    session.DevInfo = scan.units;
    session.NumDevices = scan.count;
    devices->addItem(session.DevInfo[0].Serial);
    devices->setCurrentIndex(0);
    session.Flags.Pause_Ack = true;
    if (usb.FPGA_READ_BYTES(0, session.rx_reg.data(), 0, kRegisterBlockSize, true) != READ_DONE) {
        state.SkipWithError("block read failed");
        return;
    }
    const std::vector<uint8_t> head(session.rx_reg.begin(), session.rx_reg.begin() + 6);
    const std::vector<uint8_t> blocks[2] = {Block(head, 0), Block(head, 1)};
    if (!panel->UpdateControls(0, 16, 0, 0)) {
        state.SkipWithError("firmware does not match");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        std::copy(blocks[turn].begin(), blocks[turn].end(), session.rx_reg.begin());
        turn ^= 1;
        benchmark::DoNotOptimize(panel->UpdateControls(0, 16, 0, 0));
    }
}
BENCHMARK(BM_UpdateControls16Windows)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
