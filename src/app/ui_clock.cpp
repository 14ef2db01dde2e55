#include "app/ui_clock.h"

#include <QCoreApplication>
#include <algorithm>

namespace vantrel {

UiClock::UiClock(QThread* ui_thread) : ui_thread_(ui_thread ? ui_thread : QThread::currentThread()) {}

void UiClock::SleepMs(uint32_t ms) {
    if (QThread::currentThread() != ui_thread_) {
        base_.SleepMs(ms);
        return;
    }
    const uint64_t deadline = base_.NowUs() + uint64_t(ms) * 1000;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(kSliceMs));
        const uint64_t now = base_.NowUs();
        if (now >= deadline) break;
        const uint64_t left_ms = (deadline - now + 999) / 1000;
        base_.SleepMs(static_cast<uint32_t>(std::min<uint64_t>(left_ms, kSliceMs)));
    }
}

}  // namespace vantrel
