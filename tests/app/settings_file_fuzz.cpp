// Fuzz target of the settings file reader. The first input byte picks the unit (a catalogue row), the
// rest is the file. Whatever the bytes, the reader must refuse exactly the files that are short or
// whose header differs from the unit's, and a file it accepts must compose back to its own first 524
// bytes; the block made ready for the unit differs from the file's only in the two request bits of a
// unit that keeps layouts in its flash.
//
// Built with libFuzzer when the compiler offers it (target settings_file_fuzzer); the test program
// app_settings_file_test replays it over generated inputs in every build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings_file.h"
#include "firmware/catalogue.h"

namespace {

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "settings file reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    if (size == 0) return 0;
    const uint32_t row = data[0] % DEVICE_CODE_TABLE.size();
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    char serial[9] = {};
    std::memcpy(serial, DEVICE_CODE_TABLE[row].code, 3);
    std::memcpy(serial + 3, "00001", 5);
    const std::optional<SettingsHeader> header = SettingsHeaderForSerial(serial);
    Require(header.has_value(), "a catalogue code has a header");

    const ParsedSettings parsed = ParseSettingsFile(file, length, *header);
    const bool fits = length >= kSettingsFileSize && std::memcmp(file, header->data(), kSettingsHeaderSize) == 0;
    switch (parsed.error) {
        case SettingsFileError::Short:
            Require(length < kSettingsFileSize, "a file of 524 bytes or more is not short");
            break;
        case SettingsFileError::HeaderDiffers:
            Require(length >= kSettingsFileSize && !fits, "only a full file with another header differs");
            break;
        case SettingsFileError::None: {
            Require(fits, "an accepted file carries the unit's header");
            const SettingsImage image = ComposeSettingsFile(*header, parsed.block);
            Require(std::memcmp(image.data(), file, kSettingsFileSize) == 0, "accepted file composes back");
            const SettingsBlock safe = BlockForUnit(parsed.block, row);
            for (size_t i = 0; i < kSettingsBlockSize; ++i) {
                uint8_t allowed = 0;
                if (KeepsLayoutsInFlash(row) && i == kFlashRequestByte) allowed = kFlashRequestBit;
                if (KeepsLayoutsInFlash(row) && i == kLayoutReloadByte) allowed = kLayoutReloadBit;
                Require((safe[i] & ~allowed) == (parsed.block[i] & ~allowed), "only request bits change");
                Require((safe[i] & allowed) == 0, "request bits are cleared");
            }
            break;
        }
    }
    return 0;
}
