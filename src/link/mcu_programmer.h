// The MCU behind the bridge, programmed with its serial programming instructions (four bytes each, SPI
// mode 0): D4 MOSI, D1 SCK, D0 MISO, D5 low holding the MCU in reset, which enables programming. The
// fuse check runs at 10,000 baud, the program upload at 1,000,000 baud, one USB write per 256-byte page;
// blank pages are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/bitbang_port.h"
#include "link/clock.h"
#include "link/progress.h"

namespace vantrel {

class McuProgrammer {
  public:
    McuProgrammer(BitBangPort& port, StatusProgress& progress, Clock& clock)
        : port_(port), progress_(progress), clock_(clock) {}

    // Instructions on the open unit.
    // Stages one byte as eight clocked bits on MOSI (16 pin bytes).
    bool StageByte(uint8_t b);
    // Programming enable, with a reset pulse before each of up to six attempts: true once the MCU echoes.
    bool ProgrammingEnable();
    bool Read(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t& b4);
    // Writes and polls RDY/BSY until the MCU is ready.
    bool Write(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    bool WritePage(const uint8_t* page, uint8_t a7_0, uint8_t b7);

    // Whole operations: they open the unit with this serial (`qpi`: the four-line board's masks) and
    // close it again. Program writes the fuses where they differ, erases the MCU and programs every page
    // of `image` that is not blank, the status line naming `serial_text`. ProgramSerial stores the nine
    // bytes of `serial` in the MCU's EEPROM and reads them back.
    bool Program(const char* serial, bool qpi, const std::vector<uint8_t>& image, const std::string& serial_text);
    bool ProgramSerial(const char* serial, bool qpi, const uint8_t* serial_bytes);

  private:
    // Stages one instruction frame.
    bool StageInstruction(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
    // Polls RDY/BSY up to 100 times until the MCU is ready.
    bool WaitReady();

    BitBangPort& port_;
    StatusProgress& progress_;
    Clock& clock_;
    std::vector<uint8_t> samples_;
};

}  // namespace vantrel
