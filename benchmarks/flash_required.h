// Shared by the flash benchmarks: a synthetic container in a temporary folder, what the flash batching
// requires (USB writes and pin bytes) for an image, derived from the staging itself, and the processor
// time of staging a whole image.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../tests/common/ui_gaps.h"
#include "firmware/synthetic_container.h"
#include "link/staging_flash.h"

namespace vantrel::benchutil {

// The synthetic container in "vantrel-flash-bench-<pid>", written at the first call and removed with
// its folder when the benchmark program ends.
inline const std::string& ContainerDir() {
    struct Folder {
        std::string dir =
            (std::filesystem::temp_directory_path() / ("vantrel-flash-bench-" + std::to_string(::getpid())))
                .string() +
            "/";
        Folder() {
            std::filesystem::create_directories(dir);
            WriteSyntheticContainer(dir + "QDX.DAT", {});
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const Folder folder;
    return folder.dir;
}

// Processor time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
    return std::chrono::duration<double>(ThreadCpuTime()).count();
}

// Processor time of the whole process (every thread).
inline double ProcessCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Staging alone: the page sequences of the whole image, without any USB or board.
inline double StagingSeconds(const std::vector<uint8_t>& image, bool qpi) {
    const double start = ThreadCpuSeconds();
    staging::Pins pins;
    pins.reserve(65536);
    uint64_t total = 0;
    for (uint32_t done = 0; done < image.size(); done += 256) {
        const uint32_t n = std::min<uint32_t>(256, uint32_t(image.size()) - done);
        pins.clear();
        if (qpi) {
            staging::QpiPageProgram(pins, done, image.data() + done, n);
        } else {
            staging::SpiPageProgram(pins, done, image.data() + done, n);
        }
        total += pins.size();
    }
    benchmark::DoNotOptimize(total);
    return ThreadCpuSeconds() - start;
}

struct Required {
    uint64_t program_writes, program_pin_bytes, verify_writes, verify_pin_bytes;
};

// What the batching requires for an image of `size` bytes: per page the command, address and idle
// bytes around 16 (SPI) or 4 (QPI) pin bytes a data byte; per read chunk its command frame.
inline Required RequiredFor(uint32_t size, bool qpi) {
    namespace f = staging::flash;
    Required r{};
    const uint64_t pages = (size + f::kPageSize - 1) / f::kPageSize;
    staging::Pins page;
    std::vector<uint8_t> data(f::kPageSize, 0xA5);
    if (qpi) {
        staging::QpiPageProgram(page, 0, data.data(), f::kPageSize);
    } else {
        staging::SpiPageProgram(page, 0, data.data(), f::kPageSize);
    }
    const uint64_t perPageOverhead = page.size() - uint64_t(f::kPageSize) * (qpi ? 4 : 16);
    const uint32_t perFlush = qpi ? f::kQpiPagesPerFlush : f::kSpiPagesPerFlush;
    r.program_writes = (pages + perFlush - 1) / perFlush;
    r.program_pin_bytes = pages * perPageOverhead + uint64_t(size) * (qpi ? 4 : 16);
    const uint32_t chunk = qpi ? f::kQpiChunk : f::kSpiChunk;
    const uint64_t chunks = (size + chunk - 1) / chunk;
    if (qpi) {
        // Per chunk: the fast-read header in one write, then the read clocks in another.
        const uint64_t header = staging::QpiFastReadHeader(0).size();
        staging::Pins clocks;
        staging::QpiReadClocks(clocks, 1);
        const uint64_t clockOverhead = clocks.size() - 4;
        r.verify_writes = 2 * chunks;
        r.verify_pin_bytes = chunks * (header + clockOverhead) + 4ull * size;
    } else {
        staging::Pins read;
        staging::SpiRead(read, 0, 1);
        r.verify_writes = chunks;
        r.verify_pin_bytes = chunks * (read.size() - 16) + 16ull * size;
    }
    return r;
}

}  // namespace vantrel::benchutil
