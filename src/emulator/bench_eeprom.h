// The bench bridge's EEPROM: what it takes from the two driver records that program it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "d2xx/ftd2xx.h"
#include "emulator/bench.h"

namespace vantrel::emu {

// Longest string the bridge stores (USB string descriptors of this chip family).
constexpr size_t kEepromStringMax = 63;

// An FT_PROGRAM_DATA record, as an FT245R takes it: the signatures 0 and FFFFFFFFh, a version of at
// most 5, and four strings of at most kEepromStringMax characters, none missing. Nothing when the
// record cannot be taken; `why` then says what is wrong.
std::optional<EepromIdentity> DecodeProgramData(const FT_PROGRAM_DATA& record, std::string& why);
// An X-series record: exactly sizeof(FT_EEPROM_X_SERIES) bytes with the X-series device type; the
// strings come with it as arguments (none missing).
std::optional<EepromIdentity> DecodeXSeriesRecord(const void* record, uint32_t size, const char* manufacturer,
                                                  const char* manufacturer_id, const char* description,
                                                  const char* serial, std::string& why);

// The bytes of an FT_PROGRAM_DATA record as the bench keeps them (eeprom-record.bin): the record with
// its four string pointers cleared, since they mean nothing outside the call.
std::vector<uint8_t> StoredProgramData(const FT_PROGRAM_DATA& record);

}  // namespace vantrel::emu
