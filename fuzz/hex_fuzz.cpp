// Intel HEX image files: the reader never writes past its limit, never reports a size beyond it, and
// the programming read refuses exactly the files that yield no data.
#include <vector>

#include "firmware/image_readers.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput("image.hex", data, size);
    // A small buffer of exactly the limit, so that records reach past it often and any write past it
    // is a heap overflow; the bit reversal taken from the input's length.
    constexpr uint32_t kLimit = 4096;
    const bool reverse = size & 1;
    std::vector<uint8_t> buffer(kLimit, 0xFF);
    uint32_t imageSize = 0xDEADBEEF;
    uint64_t stored = 0;
    const HexReadStatus status = ReadHexImage(path, buffer.data(), imageSize, kLimit, reverse, &stored);
    FUZZ_CHECK(status == HexReadStatus::kOk || status == HexReadStatus::kBeyondLimit);
    if (status == HexReadStatus::kOk) {
        FUZZ_CHECK(imageSize <= kLimit);
    } else {
        FUZZ_CHECK(imageSize == 0xDEADBEEF);
    }

    std::vector<uint8_t> again(kLimit, 0xFF);
    uint32_t programSize = 0;
    CollectingMessages messages;
    const bool ok = ReadImageToProgram(path, reverse ? ImageFileKind::kHexReversed : ImageFileKind::kHex,
                                       again.data(), programSize, kLimit, messages);
    FUZZ_CHECK(ok == (status == HexReadStatus::kOk && stored > 0));
    FUZZ_CHECK(messages.errors.size() == (status == HexReadStatus::kOk && !ok ? 1u : 0u));
    if (ok) {
        FUZZ_CHECK(programSize == imageSize);
        FUZZ_CHECK(again == buffer);
    }
    return 0;
}
