// The emulated device bench as a driver library: libftd2xx.so, exporting the driver functions.
//
// On its first call the library reads its bench file: the file named in the environment variable
// VANTREL_BENCH, or devices.bench beside the library itself. Each unit comes with its board parts (the
// serial flash it boots from, the MCU where the model has one; DeviceConfig defaults and the file's
// settings). Device state, flash and MCU memories included, is kept in the bench file's state folder
// (see emulator/bench_file.h); VANTREL_BENCH_CAPTURE=<dir> records every pin byte written to each
// device in <dir>/<serial>.pins, and VANTREL_BENCH_STATE=<dir> keeps the device state there instead of
// the bench file's state folder (the installed demo bench lies in a folder the user cannot write).
// Time is the system clock: erase, program and load times pass in real time.
//
// A bench file that cannot be read or parsed is reported once on standard error, and every function
// then fails with FT_OTHER_ERROR: the program sees a driver that does not work, not an empty bus.
//
// The export lists (bench_exports*.map) make only the driver functions visible; the variant built with
// bench_exports_no_eeprom.map leaves FT_EEPROM_Program out, like an older driver that lacks it.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "d2xx/ftd2xx.h"
#include "emulator/bench_file.h"
#include "link/clock.h"

namespace {

using vantrel::emu::BenchSession;

constexpr const char* kBenchFileName = "devices.bench";

std::filesystem::path OwnDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) && info.dli_fname)
        return std::filesystem::absolute(info.dli_fname).parent_path();
    return std::filesystem::current_path();
}

class Library {
  public:
    Library() {
        const char* env = std::getenv("VANTREL_BENCH");
        std::filesystem::path file =
            env && *env ? std::filesystem::path(env) : OwnDirectory() / kBenchFileName;
        std::optional<std::filesystem::path> capture;
        if (const char* dir = std::getenv("VANTREL_BENCH_CAPTURE"); dir && *dir) capture = dir;
        std::optional<std::filesystem::path> state;
        if (const char* dir = std::getenv("VANTREL_BENCH_STATE"); dir && *dir) state = dir;
        try {
            session_ = std::make_unique<BenchSession>(clock_, file, capture, nullptr, state);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "libftd2xx (device bench): %s\n", e.what());
        }
    }

    vantrel::emu::Bench* bench() { return session_ ? &session_->bench() : nullptr; }

  private:
    vantrel::SystemClock clock_;
    std::unique_ptr<BenchSession> session_;  // saves changed state when the library is unloaded
};

Library& Lib() {
    static Library library;
    return library;
}

}  // namespace

extern "C" {

#define VANTREL_BENCH_EXPORT(name, params, args)          \
    FT_STATUS name params {                               \
        vantrel::emu::Bench* bench = Lib().bench();       \
        return bench ? bench->name args : FT_OTHER_ERROR; \
    }

VANTREL_D2XX_FUNCTIONS(VANTREL_BENCH_EXPORT)
#undef VANTREL_BENCH_EXPORT

}  // extern "C"
