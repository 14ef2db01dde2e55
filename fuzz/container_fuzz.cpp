// The firmware container: a read either delivers exactly the requested bytes or fails with one
// "Reading <path>" message; it never writes past the buffer it is given.
//
// Input: position (4 bytes, little-endian), size (4 bytes), then the container's contents.
#include <algorithm>
#include <cstring>
#include <vector>

#include "firmware/container.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    uint32_t position = 0, count = 0;
    std::memcpy(&position, data, 4);
    std::memcpy(&count, data + 4, 4);
    const uint8_t* contents = data + 8;
    const size_t length = size - 8;
    fuzz::WriteInput(kContainerFileName, contents, length);
    const std::string directory = fuzz::ScratchDir().string();

    constexpr size_t kCapacity = 2048;
    std::vector<uint8_t> buffer(kCapacity, 0xA5);
    CollectingMessages messages;
    const bool ok = QDX_DAT_READ(directory, position, count, buffer, messages);
    const bool fits = count <= kCapacity && (count == 0 || uint64_t{position} + count <= length);
    FUZZ_CHECK(ok == fits);
    if (ok) {
        FUZZ_CHECK(messages.errors.empty());
        FUZZ_CHECK(std::equal(contents + (count ? position : 0), contents + (count ? position : 0) + count,
                              buffer.begin()));
        FUZZ_CHECK(std::all_of(buffer.begin() + count, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
    } else {
        FUZZ_CHECK(messages.errors == std::vector<std::string>{"Reading " + ContainerPathIn(directory)});
    }
    return 0;
}
