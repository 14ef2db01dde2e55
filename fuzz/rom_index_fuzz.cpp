// The container generator's ROM index and ROM file readers, fed the input's lines. An accepted index
// lists exactly as many images as its count, each with a length of 1 to the largest flash and a name
// of its own; an accepted ROM file yields exactly its length in bytes. A refusal names the file. Lines
// after a reader is complete change nothing: a reader fed every line ends as one fed up to completion.
#include <memory>
#include <set>

#include "firmware/file_io.h"
#include "firmware/rom_index.h"
#include "firmware/text_lines.h"
#include "fuzz_check.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteInput("FPGA_ROM.IDX", data, size);
    const uint32_t length = size == 0 ? 1 : data[0] % 64 + 1;
    RomIndexReader index(path), indexUpToCount(path);
    RomFileReader rom(path, length), romUpToLength(path, length);
    bool indexOpen = true, romOpen = true;
    bool indexShortOpen = true, romShortOpen = true;
    {
        fileio::File f = fileio::OpenForReading(path);
        FUZZ_CHECK(f != nullptr);
        auto lines = std::make_unique<TextLines>(f.get());
        std::u32string line;
        while (lines->Next(line)) {
            if (indexOpen) indexOpen = index.Line(line);
            if (romOpen) romOpen = rom.Line(line);
            if (indexShortOpen && !indexUpToCount.Complete()) indexShortOpen = indexUpToCount.Line(line);
            if (romShortOpen && !romUpToLength.Complete()) romShortOpen = romUpToLength.Line(line);
        }
    }
    FUZZ_CHECK((indexShortOpen && indexUpToCount.End()) == (indexOpen && index.End()));
    FUZZ_CHECK((romShortOpen && romUpToLength.End()) == (romOpen && rom.End()));
    FUZZ_CHECK(indexUpToCount.Entries().size() == index.Entries().size());
    FUZZ_CHECK(romUpToLength.Bytes() == rom.Bytes());
    const bool indexOk = indexOpen && index.End();
    const bool romOk = romOpen && rom.End();
    FUZZ_CHECK(indexOk == index.Error().empty());
    FUZZ_CHECK(romOk == rom.Error().empty());
    if (indexOk) {
        std::set<std::string> names;
        for (const RomIndexEntry& e : index.Entries()) {
            FUZZ_CHECK(e.length >= 1 && e.length <= kMaxRomLength);
            FUZZ_CHECK(!e.name.empty() && names.insert(e.name).second);
        }
    } else {
        FUZZ_CHECK(index.Error().find(path) != std::string::npos);
    }
    if (romOk) {
        FUZZ_CHECK(rom.Bytes().size() == length);
    } else {
        FUZZ_CHECK(rom.Error().find(path) != std::string::npos);
        FUZZ_CHECK(rom.Bytes().size() <= length);
    }
    return 0;
}
