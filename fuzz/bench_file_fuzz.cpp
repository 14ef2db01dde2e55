// Bench files: any text either parses into devices that keep the format's limits or is refused with
// a BenchFileError naming the line; nothing else may escape the parser. Each device's identity, as its
// saved state's identity file keeps it, reads back equal.
#include <sstream>
#include <string>

#include "emulator/bench_file.h"
#include "emulator/bench_state.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    emu::BenchFile bench;
    try {
        bench = emu::ParseBenchText(text, "/bench", "fuzz.bench");
    } catch (const emu::BenchFileError& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("fuzz.bench:", 0) == 0);
        return 0;
    }
    for (const emu::BenchFileDevice& d : bench.devices) {
        FUZZ_CHECK(!d.config.serial.empty() && d.config.serial.size() <= 15);
        FUZZ_CHECK(d.config.custom_name.size() <= 16);
        FUZZ_CHECK(!d.config.description || d.config.description->size() <= 63);
        FUZZ_CHECK(d.config.registers.size() <= 0x8000);
        const emu::BridgeIdentity id{d.config.vendor_id, d.config.product_id, d.config.serial,
                                     d.config.description.value_or(""), d.config.custom_name, ""};
        std::istringstream saved(emu::IdentityText(id));
        emu::BridgeIdentity back;
        emu::ReadIdentityText(saved, back);
        FUZZ_CHECK(back.serial == id.serial && back.description == id.description &&
                   back.manufacturer == id.manufacturer && back.vendor_id == id.vendor_id &&
                   back.product_id == id.product_id);
    }
    return 0;
}
