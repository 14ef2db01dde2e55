// A long run of the window polling the demo bench while its units are unplugged and plugged back at
// random, in virtual time: the timer ticks every 200 ms of the units' time, the polling worker runs on
// its own thread as in the program, and every so often a unit goes away (at once, or in the middle of
// its next register read) or comes back, a read fails with the unit still there, or the user picks
// another unit. After every scan the list
// the user sees holds exactly the supported units the bench has plugged in, in the driver's order and
// with their custom names; every read of a unit nobody touched meanwhile shows its family's panel with
// the unit's register block. Nothing may crash or leak (the run is meant for AddressSanitizer).
//
// Labelled "soak": the everyday test run leaves it out. Environment:
//   VANTREL_SOAK_SEED=n       the random seed (default: a fresh one; printed on every failure)
//   VANTREL_SOAK_MINUTES=n    units' minutes to run (default 60)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../common/demo_bench.h"
#include "../common/temp_dir.h"
#include "../common/window_ticks.h"
#include "app/main_form.h"
#include "emulator/bench_file.h"
#include "emulator/in_process.h"
#include "firmware/device_table.h"
#include "panels/common/dialog_service.h"

namespace vantrel::testing_support {
namespace {

constexpr uint64_t kTickUs = 200'000;  // the window's timer interval

uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

std::string Text(const char* bytes, size_t max) {
    return std::string(bytes, strnlen(bytes, max));
}

// What a unit of the bench looks like in the list, when the program lists it at all.
struct Listed {
    std::string serial, custom_name;
    bool operator==(const Listed&) const = default;
};

class SoakTest : public ::testing::Test {
  protected:
    SoakTest() : scratch_(test_common::PerTestPath("vantrel-soak")) {}
    void TearDown() override { form.reset(); }

    void Start() {
        const std::filesystem::path file = test_common::CopyDemoBench(VANTREL_DEMO_BENCH, scratch_.Path());
        session_ = std::make_unique<emu::BenchSession>(clock, file);
        form = std::make_unique<TMainForm>(
            test_common::HandDrivenOptions(emu::InProcessLibrary(bench()), clock, dialogs, worker_pace_));
    }
    emu::Bench& bench() { return session_->bench(); }

    // The units the program lists: present, with the accepted bridge identity and a catalogue code.
    std::vector<Listed> Expected() {
        std::vector<Listed> units;
        for (size_t i = 0; i < bench().Size(); ++i) {
            emu::Device& d = bench().At(i);
            if (!d.Present() || d.VendorId() != 0x2E9B || (d.ProductId() != 0x6000 && d.ProductId() != 0x6001))
                continue;
            if (!FindDevice(d.Serial())) continue;
            units.push_back({d.Serial(), d.CustomName()});
        }
        return units;
    }
    std::vector<Listed> Shown() const {
        std::vector<Listed> units;
        for (uint32_t i = 0; i < form->session->NumDevices; ++i)
            units.push_back({Text(form->session->DevInfo[i].Serial, 9), Text(form->session->DevInfo[i].CustomName, 17)});
        return units;
    }
    // The combo box shows the list: one item per unit with its serial and custom name, or "None".
    void ExpectComboShows(const std::vector<Listed>& units) const {
        QComboBox* combo = form->DevicesComboBox;
        if (units.empty()) {
            ASSERT_EQ(combo->count(), 1);
            EXPECT_EQ(combo->itemText(0), "None");
            return;
        }
        ASSERT_EQ(combo->count(), int(units.size()));
        for (size_t i = 0; i < units.size(); ++i) {
            const QString item = combo->itemText(int(i));
            std::string want = "(" + units[i].serial;
            if (!units[i].custom_name.empty()) want += " / " + units[i].custom_name;
            EXPECT_TRUE(item.endsWith(QString::fromStdString(want + ")"))) << item.toStdString();
        }
    }
    static QString FamilyPanel(const std::string& serial) {
        switch (FindDevice(serial)->family) {
            case PanelFamily::Converter: return "TZNA_Panel";
            case PanelFamily::Multiviewer: return "TSYA_Panel";
            case PanelFamily::Extended: return "TYRA_Panel";
            case PanelFamily::None: break;
        }
        return "";
    }

    // One timer tick, then the worker's answer to whatever the tick asked (and to the end of a pause a
    // handler asked for): 200 ms of the timer are far longer than the worker takes to answer, however
    // busy the test machine is. False when the worker does not answer within 20 s of real time.
    bool Tick() {
        form->Timer1Timer();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        PollHandshake& f = form->session->Flags;
        while (f.Scan_Req != f.Scan_Ack || f.Read_Req != f.Read_Ack || f.Pause_Req != f.Pause_Ack) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents();
            std::this_thread::yield();
        }
        QCoreApplication::processEvents();
        clock.AdvanceUs(kTickUs);
        return true;
    }

    VirtualClock clock;
    SystemClock worker_pace_;
    ScriptedDialogService dialogs;
    std::unique_ptr<TMainForm> form;

  private:
    test_common::ScopedTempDir scratch_;
    std::unique_ptr<emu::BenchSession> session_;
};

TEST_F(SoakTest, DemoBenchPolledForAnHourWhileUnitsComeAndGo) {
    const uint64_t seed = EnvNumber("VANTREL_SOAK_SEED", std::random_device{}());
    const uint64_t minutes = EnvNumber("VANTREL_SOAK_MINUTES", 60);
    SCOPED_TRACE("VANTREL_SOAK_SEED=" + std::to_string(seed));
    std::mt19937_64 random(seed);
    auto chance = [&](uint32_t one_in) { return random() % one_in == 0; };

    Start();
    const auto wall_start = std::chrono::steady_clock::now();
    const uint64_t start_us = clock.NowUs();
    const uint64_t end_us = start_us + minutes * 60'000'000;
    ASSERT_GE(Expected().size(), 8u) << "the demo bench's units";

    struct Counts {
        uint64_t unplugged = 0, unplugged_in_read = 0, replugged = 0, glitches = 0, selections = 0, scans = 0,
                 reads = 0, checked_reads = 0, ticks = 0;
    } n;
    // Units whose state changed since the current read phase began: their read is not checked.
    std::set<emu::Device*> touched, armed;
    std::string selected;  // the unit the read phase reads
    // The unit whose read is made to fail while it stays plugged in, and whether it does stay (another
    // event on it during the read phase leaves its read unchecked).
    emu::Device* glitched = nullptr;
    bool glitch_checked = false;

    while (clock.NowUs() < end_us) {
        const bool reading = form->session->Read_Now;
        ASSERT_TRUE(Tick()) << "polling stalled at " << (clock.NowUs() - start_us) / 1000 << " ms";
        ++n.ticks;

        if (!reading && form->session->Read_Now) {
            // A scan has handed its list over; the worker is idle until the read is asked for.
            ++n.scans;
            const std::vector<Listed> expected = Expected();
            ASSERT_EQ(Shown(), expected) << "after scan " << n.scans;
            ExpectComboShows(expected);
            if (::testing::Test::HasFailure()) return;
            // The unit the read phase reads: the selected one, or now and then another the user picks
            // (which asks the worker for its read at once).
            int item = form->DevicesComboBox->currentIndex();
            const bool pick = !expected.empty() && chance(8);
            if (pick) item = int(random() % expected.size());
            selected = expected.empty() || item < 0 ? "" : expected[size_t(item)].serial;
            touched = armed;
            // Now and then the unit's driver cannot open it, for every attempt of the read: the read
            // fails with the unit still there, and the list goes to "None" until the next scan.
            emu::Device* unit = selected.empty() ? nullptr : bench().Find(selected);
            if (unit && !armed.count(unit) && chance(30)) {
                unit->FailCalls("FT_OpenEx", {0, 4});
                glitched = unit;
                glitch_checked = true;
                touched.insert(unit);
                ++n.glitches;
            }
            if (pick) {
                ++n.selections;
                form->DevicesComboBox->setCurrentIndex(item);
            }
        } else if (reading && !form->session->Read_Now) {
            // A read has been shown.
            ++n.reads;
            emu::Device* unit = selected.empty() ? nullptr : bench().Find(selected);
            if (unit && unit->Present() && !touched.count(unit)) {
                ++n.checked_reads;
                EXPECT_EQ(form->session->Flags.Read_Result.load(), READ_DONE) << selected;
                EXPECT_EQ(test_common::ShownPanelName(*form), FamilyPanel(selected)) << selected;
                const std::vector<uint8_t> block = unit->Block();
                EXPECT_TRUE(std::equal(block.begin(), block.end(), form->session->rx_reg.begin())) << selected;
            }
            if (glitched) {
                if (glitch_checked) {
                    EXPECT_EQ(form->session->Flags.Read_Result.load(), READ_FAILED) << selected;
                    ExpectComboShows({});
                    EXPECT_EQ(test_common::ShownPanelName(*form), "");
                }
                if (!armed.count(glitched)) glitched->ClearFaults();
                glitched = nullptr;
            }
        }

        // Units come and go only while no scan runs: a unit unplugged between a scan's look at the bus
        // and the hand-over of its list is the next scan's news.
        if (!form->session->Read_Now || !chance(4)) continue;
        std::vector<emu::Device*> present, absent;
        for (size_t i = 0; i < bench().Size(); ++i) {
            emu::Device& d = bench().At(i);
            (d.Present() ? present : absent).push_back(&d);
        }
        for (auto it = armed.begin(); it != armed.end();) it = (*it)->Present() ? std::next(it) : armed.erase(it);
        const uint32_t kind = uint32_t(random() % 3);
        if (kind == 0 && !present.empty()) {
            emu::Device* d = present[random() % present.size()];
            d->Unplug();
            touched.insert(d);
            glitch_checked &= d != glitched;
            ++n.unplugged;
        } else if (kind == 1 && !selected.empty()) {
            // The unit being read goes in the middle of a transfer (its next write; this read's, or the
            // next one's when this read is done).
            emu::Device* d = bench().Find(selected);
            if (d && d->Present() && !armed.count(d)) {
                d->UnplugAtWrite(1);
                armed.insert(d);
                touched.insert(d);
                glitch_checked &= d != glitched;
                ++n.unplugged_in_read;
            }
        } else if (!absent.empty()) {
            emu::Device* d = absent[random() % absent.size()];
            d->ClearFaults();
            armed.erase(d);
            d->Replug();
            touched.insert(d);
            glitch_checked &= d != glitched;
            ++n.replugged;
        }
    }
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("soak: seed %llu, %.1f simulated minutes (%llu timer ticks), %llu scans, %llu reads (%llu checked), %llu unplugged, "
                "%llu unplugged during a read, %llu plugged back, %llu failed reads, %llu selections, %.1f s wall time\n",
                static_cast<unsigned long long>(seed), double(clock.NowUs() - start_us) / 60e6,
                static_cast<unsigned long long>(n.ticks),
                static_cast<unsigned long long>(n.scans), static_cast<unsigned long long>(n.reads),
                static_cast<unsigned long long>(n.checked_reads), static_cast<unsigned long long>(n.unplugged),
                static_cast<unsigned long long>(n.unplugged_in_read), static_cast<unsigned long long>(n.replugged),
                static_cast<unsigned long long>(n.glitches), static_cast<unsigned long long>(n.selections), wall_s);
    // The run did what it is for: many scans, checked reads and units going and coming.
    EXPECT_GT(n.checked_reads, n.reads / 4);
    EXPECT_GT(n.unplugged + n.unplugged_in_read, n.scans / 10);
    EXPECT_GT(n.replugged, n.scans / 10);
    EXPECT_GT(n.glitches, 0u);
}

}  // namespace
}  // namespace vantrel::testing_support
