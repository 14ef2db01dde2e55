// Decoding recorded pin levels with sigrok-cli: an independent check of what the link puts on the wire.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vantrel::testing_support {

inline bool SigrokAvailable() {
    return std::system("sigrok-cli -V >/dev/null 2>&1") == 0;
}

// Runs sigrok-cli on the recorded levels (one sample per level change, eight channels named 0..7),
// written to `file`, with the given decoder stack and annotation filter; returns its output lines.
inline std::vector<std::string> SigrokDecode(const std::vector<uint8_t>& samples, const std::string& file,
                                             const std::string& decoders, const std::string& annotations) {
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
    std::string cmd = "sigrok-cli -I binary:numchannels=8:samplerate=1000000 -i '" + file + "' -P " +
                      decoders + " -A " + annotations + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return lines;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    ::pclose(p);
    return lines;
}

// The SPI flash decoder's output of a two-wire unit's flash traffic folded into its command sequence:
// runs of status reads become one "RDSR", page programs and reads carry their address ("PP@256").
inline std::vector<std::string> SpiFlashCommandSequence(const std::vector<std::string>& lines) {
    std::vector<std::string> seq;
    static const std::regex command(R"(Command: .*\((\w+)\))"), address(R"(Address: 0x([0-9a-fA-F]+))");
    std::smatch m;
    for (const std::string& line : lines) {
        if (std::regex_search(line, m, command)) {
            std::string name = m[1];
            if (name == "RDSR" && !seq.empty() && seq.back() == "RDSR") continue;
            seq.push_back(name);
        } else if (std::regex_search(line, m, address) && !seq.empty() &&
                   (seq.back() == "PP" || seq.back() == "READ")) {
            seq.back() += "@" + std::to_string(std::stoul(m[1], nullptr, 16));
        }
    }
    return seq;
}

// The decoder stack for a two-wire unit's flash pins (clock D1, chip select D2, data out D4, in D0).
inline const char* kSpiFlashDecoders = "spi:clk=1:cs=2:mosi=4:miso=0,spiflash";

}  // namespace vantrel::testing_support
