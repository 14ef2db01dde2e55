#include "emulator/in_process.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace vantrel::emu {

namespace {

// Each slot's entry points call the bench registered in that slot. A slot is registered for the life
// of its SymbolSource; the bench must outlive it.
std::array<std::atomic<Bench*>, kInProcessSlots> g_slots{};
std::mutex g_slots_mutex;

template <int Slot>
struct Entry {
#define VANTREL_EMU_SLOT_ENTRY(name, params, args) \
    static FT_STATUS name params {                 \
        return g_slots[Slot].load()->name args;    \
    }
    VANTREL_D2XX_FUNCTIONS(VANTREL_EMU_SLOT_ENTRY)
#undef VANTREL_EMU_SLOT_ENTRY

    static void* Find(const char* wanted) {
#define VANTREL_EMU_SLOT_FIND(name, params, args) \
    if (std::strcmp(wanted, #name) == 0) return reinterpret_cast<void*>(&Entry::name);
        VANTREL_D2XX_FUNCTIONS(VANTREL_EMU_SLOT_FIND)
#undef VANTREL_EMU_SLOT_FIND
        return nullptr;
    }
};

using FindFn = void* (*)(const char*);

template <int... Slots>
constexpr std::array<FindFn, sizeof...(Slots)> MakeFinders(std::integer_sequence<int, Slots...>) {
    return {&Entry<Slots>::Find...};
}
constexpr auto kFinders = MakeFinders(std::make_integer_sequence<int, kInProcessSlots>{});

class InProcess : public d2xx::SymbolSource {
  public:
    InProcess(int slot, std::set<std::string> missing) : slot_(slot), missing_(std::move(missing)) {}
    ~InProcess() override {
        std::lock_guard<std::mutex> lock(g_slots_mutex);
        g_slots[slot_].store(nullptr);
    }
    void* Find(const char* name) override {
        if (missing_.count(name)) return nullptr;
        return kFinders[slot_](name);
    }

  private:
    int slot_;
    std::set<std::string> missing_;
};

}  // namespace

std::shared_ptr<d2xx::SymbolSource> InProcessLibrary(Bench& bench, std::set<std::string> missing_exports) {
    std::lock_guard<std::mutex> lock(g_slots_mutex);
    for (int i = 0; i < kInProcessSlots; ++i) {
        if (g_slots[i].load() == nullptr) {
            g_slots[i].store(&bench);
            return std::make_shared<InProcess>(i, std::move(missing_exports));
        }
    }
    throw std::runtime_error("bench: all in-process driver slots are in use");
}

}  // namespace vantrel::emu
