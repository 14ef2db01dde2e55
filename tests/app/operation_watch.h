// Whether the window's thread goes on handling its events while a command talks to a unit.
//
// A zero-interval timer on the window's thread counts the passes of its event loop made while an
// operation runs (TMainForm::OperationRunning), and notes the status line and progress bar at each. The
// bench calls back for every byte it clocks onto a unit's pins; the first byte of the command's own
// traffic (the polling worker paused) clocked from a thread other than the window's waits there, in
// the middle of the unit's work, until the window's loop has passed twice more. Work done on the
// window's thread could never see that happen: the wait would run out (ten seconds) instead. Bytes of
// the command's traffic clocked from the window's thread are counted.
#pragma once

#include <QProgressBar>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/main_form.h"
#include "emulator/bench.h"

namespace vantrel::testing_support {

class OperationWatch {
  public:
    OperationWatch(emu::Bench& bench, TMainForm& form) : bench_(bench), form_(form) {
        const std::thread::id window = std::this_thread::get_id();
        const std::atomic<bool>& paused = form.session->Flags.Pause_Ack;
        for (size_t i = 0; i < bench.Size(); ++i) {
            bench.At(i).SetCaptureSink([this, window, &paused](uint8_t) {
                if (!paused.load()) return;  // the polling worker's traffic
                if (std::this_thread::get_id() == window) {
                    ++window_bytes_;
                    return;
                }
                if (waited_.exchange(true)) return;
                const int start = passes_.load();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (passes_.load() < start + 2 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                window_ran_ = passes_.load() >= start + 2;
            });
        }
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!form_.OperationRunning()) return;
            ++passes_;
            const QString text = form_.MFStatusLabel->text();
            if (statuses_.isEmpty() || statuses_.back() != text) statuses_ << text;
            if (!form_.MFProgressBar->isHidden()) progress_.push_back(form_.MFProgressBar->value());
        });
        timer_.start();
    }
    ~OperationWatch() {
        for (size_t i = 0; i < bench_.Size(); ++i) bench_.At(i).SetCaptureSink(nullptr);
    }
    OperationWatch(const OperationWatch&) = delete;
    OperationWatch& operator=(const OperationWatch&) = delete;

    // The command's traffic came from another thread, and the window's loop passed twice while that
    // traffic stood still in the middle of the unit's work.
    bool WindowRanDuringUnitWork() const { return waited_.load() && window_ran_.load(); }
    // Bytes of the command's traffic clocked from the window's thread.
    uint64_t WindowBytes() const { return window_bytes_.load(); }
    // Passes of the window's loop during an operation.
    int Passes() const { return passes_.load(); }
    // The status line as those passes found it (each text once in a row), and the progress bar's values
    // while it was shown.
    const QStringList& Statuses() const { return statuses_; }
    const std::vector<int>& Progress() const { return progress_; }

  private:
    emu::Bench& bench_;
    TMainForm& form_;
    QTimer timer_;
    std::atomic<int> passes_{0};
    std::atomic<bool> waited_{false};
    std::atomic<bool> window_ran_{false};
    std::atomic<uint64_t> window_bytes_{0};
    QStringList statuses_;  // window's thread
    std::vector<int> progress_;
};

}  // namespace vantrel::testing_support
