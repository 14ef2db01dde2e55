// Fuzz entry of the layout-file reader (libFuzzer's signature). Whatever the reader accepts must be
// storable: every record fits the raster of its mode and packs into a layout area.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "panels/multiviewer/sya_layout_file.h"
#include "panels/multiviewer/sya_layout_rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uint32_t num_windows = size == 0 ? 4 : 4 + data[0] % 13;
    const SyaLayoutFileResult r = ParseLayoutFile(text, num_windows);
    if (!r.ok) {
        if (r.error.empty() || !r.sections.empty()) std::abort();
        return 0;
    }
    for (const SyaLayoutSection& s : r.sections) {
        if (s.records.size() != s.windows || s.windows > num_windows) std::abort();
        for (const SYA_LAYOUT_TYPE& rec : s.records)
            if (!SYA_CheckLayoutRecord(s.mode, rec).empty()) std::abort();
    }
    // One buffer for every input: a fresh area of up to a megabyte per input spent most of the run in
    // the kernel mapping and clearing its pages.
    static std::vector<uint8_t> area;
    area.assign(SYA_LayoutAreaSize(num_windows), 0xFF);
    SYA_ApplyLayoutSections(r.sections, area, num_windows, true);
    return 0;
}
