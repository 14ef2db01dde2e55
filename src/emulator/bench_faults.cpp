// Fault injection: the plans, and the fault operations of Device and Bench.
#include "emulator/bench_faults.h"

#include "emulator/bench.h"

namespace vantrel::emu {

bool Fault::Hit() {
    uint32_t n = seen++;
    if (n < plan.skip) return false;
    return plan.count < 0 || n - plan.skip < uint32_t(plan.count);
}

void CallFaults::Set(const std::string& function, FaultPlan plan, FT_STATUS status) {
    faults_[function] = Fault{plan, status, 0};
}

FT_STATUS CallFaults::Check(const char* function) {
    auto it = faults_.find(function);
    if (it != faults_.end() && it->second.Hit()) return it->second.status;
    return FT_OK;
}

bool DeviceFaults::UnplugsAtThisWrite() {
    if (!unplug_at_write || --*unplug_at_write != 0) return false;
    unplug_at_write.reset();
    return true;
}

uint32_t DeviceFaults::Accepted(uint32_t asked) {
    if (short_write && short_write->Hit() && asked > 0) return asked - 1;
    return asked;
}

// ---------------------------------------------------------------------------------------------------
// The fault operations of a device and of the bench.

void Device::FailCalls(const std::string& function, FaultPlan plan, FT_STATUS status) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.calls.Set(function, plan, status);
}

void Device::ShortWrites(FaultPlan plan) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.short_write = Fault{plan, FT_OK, 0};
}

void Device::StickTxQueue(bool stuck) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.tx_stuck = stuck;
}

void Device::UnplugAtWrite(uint32_t nth) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.unplug_at_write = nth;
}

void Device::AnswerAsSerial(const std::string& other_serial) {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.answer_as = other_serial;
}

void Device::ClearFaults() {
    std::lock_guard<std::recursive_mutex> lock(bench_.mutex_);
    faults_.Clear();
}

void Bench::FailCalls(const std::string& function, FaultPlan plan, FT_STATUS status) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    library_faults_.Set(function, plan, status);
}

void Bench::ClearFaults() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    library_faults_.Clear();
}

}  // namespace vantrel::emu
