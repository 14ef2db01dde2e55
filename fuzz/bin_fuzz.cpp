// Raw binary image files: accepted exactly when they hold 1 to `limit` bytes, copied whole; refused
// with one message and the buffer untouched otherwise.
#include <algorithm>
#include <vector>

#include "firmware/image_readers.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput("image.bin", data, size);
    constexpr uint32_t kLimit = 1024;
    std::vector<uint8_t> buffer(kLimit, 0xFF);
    uint32_t imageSize = 0xDEADBEEF;
    CollectingMessages messages;
    const bool ok = BIN_FILE_READ(path, buffer.data(), imageSize, kLimit, messages);
    FUZZ_CHECK(ok == (size > 0 && size <= kLimit));
    if (ok) {
        FUZZ_CHECK(messages.errors.empty());
        FUZZ_CHECK(imageSize == size);
        FUZZ_CHECK(std::equal(data, data + size, buffer.begin()));
        FUZZ_CHECK(std::all_of(buffer.begin() + size, buffer.end(), [](uint8_t b) { return b == 0xFF; }));
    } else {
        FUZZ_CHECK(messages.errors.size() == 1);
        FUZZ_CHECK(imageSize == 0xDEADBEEF);
        FUZZ_CHECK(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xFF; }));
    }

    // The programming read takes the same way for binary images.
    std::vector<uint8_t> again(kLimit, 0xFF);
    uint32_t programSize = 0;
    CollectingMessages more;
    FUZZ_CHECK(ReadImageToProgram(path, ImageFileKind::kBinary, again.data(), programSize, kLimit, more) == ok);
    FUZZ_CHECK(more.errors == messages.errors);
    return 0;
}
