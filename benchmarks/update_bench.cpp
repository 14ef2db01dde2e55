// "Update Firmware" on the main window, end to end, for a SPI-only unit (SYA, 6.1 MB image) and a QPI
// unit (YRB, 13 MB image) that run old firmware, with "&Verify after program" on.
//
// The window runs offscreen on the in-process bench. Its clock is virtual, and on the user-interface
// thread it cuts every sleep into slices of at most 10 ms between which the window processes its
// events, as the program's own clock does with real time. A zero-interval timer on the window's thread
// timestamps every pass of the event loop; the longest stretch between two passes is the longest the
// window went without handling input or painting. The command's unit work, and the bench's emulation
// inside its driver calls, run on the command's operation thread; the window's thread only shows what
// the command hands it.
//
// Reported: the USB writes and pin bytes of the program and verify phases against what the batching
// requires (ten SPI or twenty QPI pages per write, 3,072- or 14,336-byte read chunks), the writes of the
// whole command, the processor time of the command (all threads) and of the window's thread during it, of staging the whole image and of decoding a whole
// read-back, and the longest gaps between event-loop passes in wall-clock and processor time.
#include <benchmark/benchmark.h>

#include "flash_required.h"
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "app/commands.h"
#include "app/main_form.h"
#include "emulator/bench.h"
#include "emulator/in_process.h"
#include "emulator/parts/serial_flash.h"
#include "firmware/catalogue.h"
#include "firmware/container_images.h"
#include "firmware/synthetic_container.h"
#include "link/staging_flash.h"
#include "panels/common/dialog_service.h"

namespace vantrel {
namespace {

using benchutil::ThreadCpuSeconds;

// Processor time the window's thread spent handling events (painting included), top-level events only;
// the rest of a stretch between two passes of the event loop is time the command's own code held the
// thread.
double g_event_cpu = 0;
int g_event_depth = 0;

class TimedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (g_event_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --g_event_depth;
            return r;
        }
        const double start = ThreadCpuSeconds();
        const bool r = QApplication::notify(receiver, event);
        g_event_cpu += ThreadCpuSeconds() - start;
        --g_event_depth;
        return r;
    }
};

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Virtual time; on the window's thread each sleep is sliced with event processing in between.
class SlicedVirtualClock : public Clock {
  public:
    explicit SlicedVirtualClock(VirtualClock& v) : v_(v), ui_(std::this_thread::get_id()) {}
    uint64_t NowMs() override { return v_.NowMs(); }
    uint64_t NowUs() override { return v_.NowUs(); }
    void SleepMs(uint32_t ms) override {
        if (std::this_thread::get_id() != ui_) {
            // The polling worker's own link waits (its pauses between passes take real time).
            v_.SleepMs(ms);
            return;
        }
        uint32_t left = ms;
        do {
            QCoreApplication::processEvents();
            const uint32_t slice = std::min<uint32_t>(left, 10);
            v_.SleepMs(slice);
            left -= slice;
        } while (left > 0);
    }

  private:
    VirtualClock& v_;
    std::thread::id ui_;
};

using benchutil::ContainerDir;
using benchutil::Required;
using benchutil::RequiredFor;
using benchutil::StagingSeconds;

// Decoding a read-back of `size` bytes, chunk by chunk, from samples of the sizes the link reads.
double DecodingSeconds(uint32_t size, bool qpi) {
    namespace f = staging::flash;
    const uint32_t chunk = qpi ? f::kQpiChunk : f::kSpiChunk;
    staging::Pins pins;
    if (qpi) {
        staging::QpiReadClocks(pins, chunk);
    } else {
        staging::SpiRead(pins, 0, chunk);
    }
    std::vector<uint8_t> out(chunk);
    const double start = ThreadCpuSeconds();
    for (uint32_t done = 0; done < size; done += chunk) {
        const uint32_t n = std::min(chunk, size - done);
        if (qpi) {
            staging::DecodeFourLineRead(pins.data(), n, out.data());
        } else {
            staging::DecodeSpiRead(pins.data(), n, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    return ThreadCpuSeconds() - start;
}

// Watches the window's event loop: the gaps between its passes, and the device's counters at each
// change of the status line or of the progress bar's visibility.
class EventLoopProbe {
  public:
    struct Mark {
        std::string text;
        bool progress;
        emu::DeviceStats stats;
    };
    EventLoopProbe(TMainForm& form, emu::Device& device) : form_(form), device_(device) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Pass(); });
        timer_.setInterval(0);
    }
    void Start() {
        last_wall_ = WallSeconds();
        last_cpu_ = ThreadCpuSeconds();
        last_events_ = g_event_cpu;
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    // The counters when `text` first showed, and when the progress bar next went away after that.
    std::pair<emu::DeviceStats, emu::DeviceStats> Phase(const std::string& text) const {
        for (size_t i = 0; i < marks_.size(); ++i) {
            if (marks_[i].text != text) continue;
            for (size_t j = i + 1; j < marks_.size(); ++j) {
                if (marks_[j - 1].progress && !marks_[j].progress) return {marks_[i].stats, marks_[j].stats};
            }
        }
        return {};
    }
    double longest_wall = 0, longest_cpu = 0;
    // The longest stretch without the time spent handling other events: the command's own code.
    double longest_own_cpu = 0;
    uint64_t passes = 0;
    // The three longest stretches (processor time), each with the status line and progress value
    // at its end.
    std::vector<std::pair<double, std::string>> longest;
    std::string Longest() const {
        std::string s;
        for (const auto& [gap, at] : longest)
            s += (s.empty() ? "" : "; ") + std::to_string(int(gap * 1000)) + " ms before " + at;
        return s;
    }

  private:
    void Pass() {
        const double wall = WallSeconds(), cpu = ThreadCpuSeconds();
        longest_wall = std::max(longest_wall, wall - last_wall_);
        longest_cpu = std::max(longest_cpu, cpu - last_cpu_);
        longest_own_cpu = std::max(longest_own_cpu, (cpu - last_cpu_) - (g_event_cpu - last_events_));
        last_events_ = g_event_cpu;
        if (longest.size() < 3 || cpu - last_cpu_ > longest.back().first) {
            const QProgressBar* bar = form_.MFProgressBar;
            longest.emplace_back(cpu - last_cpu_, "\"" + form_.MFStatusLabel->text().toStdString() + "\" " +
                                                      std::to_string(bar->value() * 100 / bar->maximum()) +
                                                      "%" + (bar->isHidden() ? " (bar hidden)" : ""));
            std::sort(longest.begin(), longest.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
            if (longest.size() > 3) longest.pop_back();
        }
        last_wall_ = wall;
        last_cpu_ = cpu;
        ++passes;
        const std::string text = form_.MFStatusLabel->text().toStdString();
        const bool progress = !form_.MFProgressBar->isHidden();
        if (marks_.empty() || marks_.back().text != text || marks_.back().progress != progress)
            marks_.push_back({text, progress, device_.Stats()});
    }
    TMainForm& form_;
    emu::Device& device_;
    QTimer timer_;
    double last_wall_ = 0, last_cpu_ = 0, last_events_ = 0;
    std::vector<Mark> marks_;
};

void FullUpdate(benchmark::State& state, const char* serial) {
    const std::string code = std::string(serial).substr(0, 3);
    const FIRMWARE_TYPE& fw = FirmwareOfRow(*FindDeviceCode(code));
    for (auto _ : state) {
        VirtualClock vclock;
        emu::Bench bench(vclock);
        emu::DeviceConfig config;
        config.serial = serial;
        config.firmware = emu::FirmwareVersion{1, 0};
        emu::Device& d = bench.AddDevice(config);
        d.EnableCapture(false);
        SlicedVirtualClock clock(vclock);
        ScriptedDialogService dialogs;
        dialogs.answers.push_back(DialogButton::Yes);  // the question before the update
        const QTemporaryDir backups;                   // where the unit's settings and layouts are kept first
        MainFormOptions options;
        options.backup_folder = backups.path();
        options.library = emu::InProcessLibrary(bench);
        options.clock = &clock;
        options.dialogs = &dialogs;
        options.start_timer = false;
        SystemClock worker_pace;
        options.worker_pace = &worker_pace;
        TMainForm form(options);
        form.usb->Images = std::make_shared<ContainerImages>(ContainerDir(), &form);
        form.MM_VerifyProgram->setChecked(true);
        while (form.Cycles() < 1) {
            form.Timer1Timer();
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        d.ResetStats();
        // The emulated flash builds its memory when first touched; do it now, so that the bench's set-up
        // does not count as the command's time.
        benchmark::DoNotOptimize(d.Parts().flash->Memory().data());

        EventLoopProbe probe(form, d);
        probe.Start();
        const double cpu0 = benchutil::ProcessCpuSeconds(), ui0 = ThreadCpuSeconds(), wall0 = WallSeconds();
        form.Commands->UpdateDeviceButtonClick();
        const double cpu = benchutil::ProcessCpuSeconds() - cpu0, ui_cpu = ThreadCpuSeconds() - ui0,
                     wall = WallSeconds() - wall0;
        probe.Stop();

        const std::vector<uint8_t>& flash = d.Parts().flash->Memory();
        const bool qpi = d.Bus() == emu::BusVariant::FourLine;
        const Required req = RequiredFor(fw.fpga_size, qpi);
        const std::vector<uint8_t> image(flash.begin(), flash.begin() + fw.fpga_size);
        const double staging = StagingSeconds(image, qpi);
        const double decoding = DecodingSeconds(fw.fpga_size, qpi);
        const std::string serialText(serial);
        const auto [p0, p1] = probe.Phase("Programming Flash " + serialText);
        const auto [v0, v1] = probe.Phase("Verifying FPGA " + serialText);
        const emu::DeviceStats all = d.Stats();

        // Every step goes through (the multiviewer's with its factory layouts): no box but the question
        // before the update.
        QStringList shown;
        for (const auto& s : dialogs.shown) shown << s.text;
        if (!shown.isEmpty() && shown.front().startsWith("Device " + QString::fromLatin1(serial) + " runs firmware"))
            shown.removeFirst();
        if (!shown.isEmpty())
            state.SkipWithError(("unexpected boxes: " + shown.join(" | ")).toStdString().c_str());
        if (d.FpgaStatus() != emu::FpgaState::Running || d.Register(2) != 0 || d.Register(3) != fw.fw_major ||
            d.Register(5) != fw.fw_minor)
            state.SkipWithError("the unit does not run the catalogue's version");

        state.counters["program_usb_writes"] = double(p1.write_calls - p0.write_calls);
        state.counters["program_usb_writes_required"] = double(req.program_writes);
        state.counters["program_pin_bytes"] = double(p1.pin_bytes - p0.pin_bytes);
        state.counters["program_pin_bytes_required"] = double(req.program_pin_bytes);
        state.counters["verify_usb_writes"] = double(v1.write_calls - v0.write_calls);
        state.counters["verify_usb_writes_required"] = double(req.verify_writes);
        state.counters["verify_pin_bytes"] = double(v1.pin_bytes - v0.pin_bytes);
        state.counters["verify_pin_bytes_required"] = double(req.verify_pin_bytes);
        state.counters["command_usb_writes"] = double(all.write_calls);
        state.counters["command_pin_bytes"] = double(all.pin_bytes);
        state.counters["cpu_s_command"] = cpu;
        state.counters["cpu_s_window_thread"] = ui_cpu;  // the zero-interval probe keeps it spinning
        state.counters["wall_s_command"] = wall;
        state.counters["cpu_s_staging_image"] = staging;
        state.counters["cpu_s_decoding_readback"] = decoding;
        state.counters["ui_longest_gap_wall_ms"] = probe.longest_wall * 1000;
        state.counters["ui_longest_gap_cpu_ms"] = probe.longest_cpu * 1000;
        state.counters["ui_longest_gap_own_code_cpu_ms"] = probe.longest_own_cpu * 1000;
        state.counters["ui_event_loop_passes"] = double(probe.passes);
        state.counters["virtual_s"] = double(vclock.NowMs()) / 1000;
        state.SetLabel("longest stretches: " + probe.Longest());
    }
}

BENCHMARK_CAPTURE(FullUpdate, SYA_spi, "SYA20117")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(FullUpdate, YRB_qpi, "YRB10001")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrel::TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
