#include "firmware/synthetic_container.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string>

#include "firmware/catalogue.h"
#include "firmware/file_io.h"
#include "firmware/rom_tables.h"

namespace vantrel {

namespace {

constexpr uint64_t kBlock = 4096;  // file-system block: the unit in which zero runs become holes

class SparseWriter {
  public:
    explicit SparseWriter(std::FILE* f) : f_(f) {}

    // Writes `data` at `position`, skipping every file block of it that is all zero (the file was
    // extended with a hole beforehand, so skipped bytes read as zero).
    bool Write(uint64_t position, std::span<const uint8_t> data) {
        size_t runFrom = 0;
        bool inRun = false;
        size_t i = 0;
        while (i < data.size()) {
            const uint64_t blockEnd = ((position + i) / kBlock + 1) * kBlock;
            const size_t segEnd = static_cast<size_t>(std::min<uint64_t>(data.size(), blockEnd - position));
            const bool zero =
                std::all_of(data.begin() + i, data.begin() + segEnd, [](uint8_t b) { return b == 0; });
            if (!zero && !inRun) runFrom = i, inRun = true;
            if (zero && inRun) {
                if (!Put(position + runFrom, data.subspan(runFrom, i - runFrom))) return false;
                inRun = false;
            }
            i = segEnd;
        }
        return !inRun || Put(position + runFrom, data.subspan(runFrom));
    }

  private:
    bool Put(uint64_t position, std::span<const uint8_t> bytes) {
        return fileio::Seek(f_, position) && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
    }

    std::FILE* f_;
};

}  // namespace

bool WriteSyntheticContainer(const std::string& path, const SyntheticContainerOptions& options,
                             std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };

    std::array<std::pair<uint32_t, uint32_t>, kFirmwareCount> versions;
    for (size_t r = 0; r < kFirmwareCount; ++r)
        versions[r] = {FIRMWARE_TABLE[r].fw_major, FIRMWARE_TABLE[r].fw_minor};
    for (const SyntheticVersion& v : options.versions) {
        if (v.record >= kFirmwareCount) return fail("no firmware record " + std::to_string(v.record));
        if (v.major > 0xFFFF || v.minor > 0xFFFF)
            return fail("version " + std::to_string(v.major) + "." + std::to_string(v.minor) +
                        " out of range");
        versions[v.record] = {v.major, v.minor};
    }

    // An empty file extended to the full length is one hole; only the non-zero blocks get written.
    {
        fileio::File created(std::fopen(path.c_str(), "wb"));
        if (!created) return fail("Can not create " + path);
    }
    std::error_code ec;
    std::filesystem::resize_file(path, kContainerSize, ec);
    if (ec) return fail("Can not extend " + path + ": " + ec.message());
    fileio::File file(std::fopen(path.c_str(), "r+b"));
    if (!file) return fail("Can not open " + path);
    SparseWriter writer(file.get());

    for (uint32_t r = 0; r < kFirmwareCount; ++r) {
        const FIRMWARE_TYPE& fw = FIRMWARE_TABLE[r];
        std::vector<uint8_t> fpga =
            BuildSyntheticFpgaImage(r, versions[r].first, versions[r].second, options.pattern_stride);
        if (!writer.Write(fw.fpga_pos, fpga)) return fail("Can not write " + path);
        if (fw.avr_flash_size != 0 && !writer.Write(fw.avr_pos, BuildSyntheticMcuImage(r)))
            return fail("Can not write " + path);
    }
    for (uint8_t set : {uint8_t{7}, uint8_t{8}}) {
        std::span<const ROM_IMAGE_TYPE> images = RomSet(set);
        for (uint32_t i = 0; i < images.size(); ++i)
            if (!writer.Write(images[i].pos, BuildSyntheticRomImage(set, i)))
                return fail("Can not write " + path);
    }
    if (std::fflush(file.get()) != 0) return fail("Can not write " + path);
    if (std::fclose(file.release()) != 0) return fail("Can not write " + path);
    return true;
}

}  // namespace vantrel
