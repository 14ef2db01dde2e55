// The settings file format on its own: the header built for a unit, composing a file, checking a file
// against a unit, and the block a load may write; then the fuzz target replayed over generated inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "firmware/catalogue.h"

// The fuzz entry point is declared here so this test can call it directly on generated inputs; it
// aborts the process if any of its requirements fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vantrel {
namespace {

using Bytes = std::vector<uint8_t>;

// The prefix is built with an explicit length of 9 so that its two trailing zero bytes are kept; a
// plain C-string constructor would stop at the first zero. The result is the 12-byte header: six
// magic bytes, three format bytes, then the three-letter code.
Bytes HeaderBytes(const std::string& code) {
    const std::string header = std::string("KDUQDX\x01\x00\x00", 9) + code;
    return Bytes(header.begin(), header.end());
}

// Fills each block byte with i*7+seed, wrapped to 8 bits. For example, seed 3 at i=40 gives 283,
// which is stored as 27. Different seeds therefore give distinguishable blocks.
SettingsBlock Pattern(uint8_t seed) {
    SettingsBlock block;
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + seed);
    return block;
}

// A well-formed settings file: the unit's header followed by the whole block.
Bytes FileFor(const std::string& code, const SettingsBlock& block) {
    Bytes f = HeaderBytes(code);
    f.insert(f.end(), block.begin(), block.end());
    return f;
}

TEST(SettingsFile, HeaderIsMagicVersionAndTheSerialsCatalogueCode) {
    struct Case {
        const char* serial;
        std::optional<std::string> code;
    } cases[] = {
        {"ZNA10234", "ZNA"}, {"SYA20117", "SYA"}, {"YRB3A0F2", "YRB"}, {"KJB0M7R2", "KJB"},
        {"UKA00001", "UKA"}, {"ZND00001", std::nullopt},  // a code between catalogue codes
        {"zna10234", std::nullopt},                       // codes are upper case
        {"ZN", std::nullopt},                             // shorter than a code
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        const std::optional<SettingsHeader> header = SettingsHeaderForSerial(c.serial);
        ASSERT_EQ(header.has_value(), c.code.has_value());
        if (header) {
            EXPECT_EQ(Bytes(header->begin(), header->end()), HeaderBytes(*c.code));
        }
    }
    // A null serial yields no header rather than being read.
    EXPECT_FALSE(SettingsHeaderForSerial(nullptr));
    // Every catalogue code has its header.
    for (const DEVICE_CODE_TYPE& row : DEVICE_CODE_TABLE) {
        // Eight-character serials, the code followed by "00001", matching the serials the fuzz
        // target builds.
        const std::string serial = std::string(row.code) + "00001";
        const auto header = SettingsHeaderForSerial(serial.c_str());
        ASSERT_TRUE(header) << row.code;
        EXPECT_EQ(Bytes(header->begin(), header->end()), HeaderBytes(row.code));
    }
}

TEST(SettingsFile, ComposedFileIsTheHeaderThenTheWholeBlockAndReadsBack) {
    const SettingsHeader header = *SettingsHeaderForSerial("ZNA10234");
    const SettingsBlock block = Pattern(3);
    const SettingsImage image = ComposeSettingsFile(header, block);
    ASSERT_EQ(image.size(), 524u);
    EXPECT_EQ(Bytes(image.begin(), image.end()), FileFor("ZNA", block));

    const ParsedSettings parsed = ParseSettingsFile(image.data(), image.size(), header);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.block, block);

    // A longer read is taken as its first 524 bytes.
    Bytes longer(image.begin(), image.end());
    // The trailing bytes past 524 must be ignored, not refused.
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    const ParsedSettings parsed_longer = ParseSettingsFile(longer.data(), longer.size(), header);
    ASSERT_TRUE(parsed_longer.ok());
    EXPECT_EQ(parsed_longer.block, block);
}

TEST(SettingsFile, RefusesShortFilesAndForeignHeaders) {
    const SettingsHeader znc = *SettingsHeaderForSerial("ZNC00017");
    const Bytes good = FileFor("ZNC", Pattern(9));
    // Copies the good file with the single byte at the given position replaced.
    auto with = [&](size_t at, uint8_t value) {
        Bytes f = good;
        f[at] = value;
        return f;
    };
    struct Case {
        const char* name;
        Bytes file;
        SettingsFileError error;
    } cases[] = {
        {"empty", {}, SettingsFileError::Short},
        {"header only", Bytes(good.begin(), good.begin() + 12), SettingsFileError::Short},
        {"one byte short", Bytes(good.begin(), good.end() - 1), SettingsFileError::Short},
        // ZNB and ZNC share a firmware record, but the header carries the code.
        {"ZNB file", FileFor("ZNB", Pattern(9)), SettingsFileError::HeaderDiffers},
        {"SYA file", FileFor("SYA", Pattern(9)), SettingsFileError::HeaderDiffers},
        {"magic", with(0, 'k'), SettingsFileError::HeaderDiffers},
        {"last magic byte", with(5, 'Y'), SettingsFileError::HeaderDiffers},
        {"format 2.0.0", with(6, 2), SettingsFileError::HeaderDiffers},
        {"format 1.0.1", with(8, 1), SettingsFileError::HeaderDiffers},
        {"code case", with(11, 'c'), SettingsFileError::HeaderDiffers},
        {"accepted", good, SettingsFileError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSettings parsed = ParseSettingsFile(c.file.data(), c.file.size(), znc);
        EXPECT_EQ(parsed.error, c.error);
        if (c.error != SettingsFileError::None) {
            // A refused file leaves the parsed block all zero.
            EXPECT_EQ(parsed.block, SettingsBlock{});
        }
    }
    // Any single changed header byte is refused.
    for (size_t at = 0; at < 12; ++at) {
        // XOR with 0x20 changes every header byte: letters flip case and the format bytes move by
        // 0x20. So each position alone must cause a header mismatch.
        const Bytes f = with(at, uint8_t(good[at] ^ 0x20));
        EXPECT_EQ(ParseSettingsFile(f.data(), f.size(), znc).error, SettingsFileError::HeaderDiffers) << at;
    }
    // A null buffer counts as short even though it claims the full 524 bytes.
    EXPECT_EQ(ParseSettingsFile(nullptr, 524, znc).error, SettingsFileError::Short);
}

TEST(SettingsFile, BlockForAUnitClearsTheRequestBitsOfMultiviewersOnly) {
    const std::set<std::string> multiviewers = {"JUC", "JUD", "GEA", "GEB", "EWA", "EWB", "SYA",
                                                "SYB", "TBA", "TBB", "HNA", "HNB", "UJA", "UKA"};
    SettingsBlock all_set;
    all_set.fill(0xFF);
    const SettingsBlock pattern = Pattern(1);
    for (uint32_t row = 0; row < DEVICE_CODE_TABLE.size(); ++row) {
        const std::string code = DEVICE_CODE_TABLE[row].code;
        SCOPED_TRACE(code);
        const bool mv = multiviewers.count(code) != 0;
        EXPECT_EQ(KeepsLayoutsInFlash(row), mv);
        for (const SettingsBlock& block : {all_set, pattern}) {
            SettingsBlock expected = block;
            if (mv) {
                // For these units only, bit 0 of byte 6 and bit 1 of byte 52 are cleared; every
                // other bit of the block passes through unchanged.
                expected[6] &= 0xFE;   // flash request
                expected[52] &= 0xFD;  // layout reload
            }
            EXPECT_EQ(BlockForUnit(block, row), expected);
        }
    }
    // A row index past the table's end keeps no layouts in flash, so its block comes back
    // untouched.
    EXPECT_FALSE(KeepsLayoutsInFlash(uint32_t(DEVICE_CODE_TABLE.size())));
    EXPECT_EQ(BlockForUnit(all_set, uint32_t(DEVICE_CODE_TABLE.size())), all_set);
}

// The fuzz target over inputs a fuzzer would start from: every unit's valid file, every truncation,
// every single-byte change of a header, and random files (half of them with a valid header).
TEST(SettingsFileFuzz, TargetHoldsOverGeneratedInputs) {
    std::vector<Bytes> inputs;
    for (uint32_t row = 0; row < DEVICE_CODE_TABLE.size(); ++row) {
        // The leading byte is the row, so the target's modulo picks this same row back, as long as
        // the table has at most 256 rows.
        Bytes in = {uint8_t(row)};
        const Bytes f = FileFor(DEVICE_CODE_TABLE[row].code, Pattern(uint8_t(row)));
        in.insert(in.end(), f.begin(), f.end());
        inputs.push_back(in);
        // Positions 1 through 12 are the header bytes after the row byte; flipping bit 0 of each
        // gives twelve near-miss headers per unit.
        for (size_t at = 1; at <= 12; ++at) {
            Bytes changed = in;
            changed[at] ^= 0x01;
            inputs.push_back(changed);
        }
    }
    const Bytes first = inputs.front();
    // Every prefix of the first valid input, from empty up to its full 525 bytes. This covers the
    // target's early return on size zero and each short length.
    for (size_t n = 0; n <= first.size(); ++n) inputs.emplace_back(first.begin(), first.begin() + n);
    // A fixed seed makes the random part of the corpus repeat identically on every run.
    std::mt19937 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        // Lengths from 0 to 599 straddle the 525 bytes of a full input, so both short and long
        // files occur.
        const size_t n = random() % 600;
        Bytes in(n);
        for (uint8_t& b : in) b = uint8_t(random());
        // With n > 13 the 12 header bytes fit after the row byte. The header is chosen from in[0],
        // matching the unit the target will derive, so files of full length reach the block
        // checks.
        if (i % 2 == 0 && n > 13) {
            const Bytes h = HeaderBytes(DEVICE_CODE_TABLE[in[0] % DEVICE_CODE_TABLE.size()].code);
            std::copy(h.begin(), h.end(), in.begin() + 1);
        }
        inputs.push_back(in);
    }
    // The target aborts on any broken requirement, so every call returning 0 means all of its
    // requirements held for that input.
    for (const Bytes& in : inputs) EXPECT_EQ(LLVMFuzzerTestOneInput(in.data(), in.size()), 0);
}

}  // namespace
}  // namespace vantrel
