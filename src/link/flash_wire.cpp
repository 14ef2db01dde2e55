#include "link/flash_wire.h"

#include "link/pins.h"
#include "link/staging_flash.h"

namespace vantrel {

namespace flash = staging::flash;
using namespace pins::flash;

// ---------------------------------------------------------------------------------------------------
// One line

uint32_t SpiWire::PagesPerFlush() const { return flash::kSpiPagesPerFlush; }
uint32_t SpiWire::ReadChunk() const { return flash::kSpiChunk; }

bool SpiWire::ReadStatus(uint8_t& status) {
    // The samples of an erase command sent just before are still queued; drop them so that the 47
    // samples read are those of this command.
    if (!port_.Drain()) return false;
    if (!port_.Stage(staging::SpiReadStatus()) || !port_.Flush() ||
        !port_.ReadSamples(samples_, flash::kSpiStatusBytes))
        return false;
    status = staging::DecodeSpiStatus(samples_.data());
    return true;
}

bool SpiWire::BeginChipErase() {
    return port_.Stage(staging::SpiChipErase()) && port_.Flush();
}

std::vector<uint8_t> SpiWire::SectorErase(uint32_t address, uint8_t se_cmd) {
    return staging::SpiSectorErase(address, se_cmd);
}

bool SpiWire::BeginPages() { return port_.Drain(); }

void SpiWire::StagePage(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data, uint32_t n) {
    staging::SpiPageProgram(out, address, data, n);
}

bool SpiWire::BeginRead() { return port_.Drain(); }

FlashWire::Step SpiWire::Read(uint32_t address, uint32_t n, uint8_t* out) {
    stage_.clear();
    staging::SpiRead(stage_, address, n);
    const uint32_t staged = static_cast<uint32_t>(stage_.size());
    if (!port_.Stage(stage_) || !port_.Flush() || !port_.ReadSamples(samples_, staged)) return Step::Failed;
    staging::DecodeSpiRead(samples_.data(), n, out);
    return Step::Done;
}

// ---------------------------------------------------------------------------------------------------
// Four lines

uint32_t QpiWire::PagesPerFlush() const { return flash::kQpiPagesPerFlush; }
uint32_t QpiWire::ReadChunk() const { return flash::kQpiChunk; }

bool QpiWire::ReadStatus(uint8_t& status) {
    if (!port_.Drain() || !port_.SetMask(kMaskFourLine)) return false;
    if (!port_.Stage(staging::QpiReadStatusCommand()) || !port_.Flush() || !port_.Drain()) return false;
    clock_.SleepMs(50);
    if (!port_.SetMask(kMaskQpiRead)) return false;
    if (!port_.Stage(staging::QpiReadStatusClocks()) || !port_.Flush() ||
        !port_.ReadSamples(samples_, flash::kQpiStatusClockBytes))
        return false;
    status = staging::DecodeQpiStatus(samples_.data());
    return true;
}

bool QpiWire::Enter() {
    if (!port_.Drain() || !port_.SetMask(kMaskQpiSingle)) return false;
    return port_.Stage(staging::QpiEnter()) && port_.Flush();
}

bool QpiWire::Exit() {
    if (!port_.Drain() || !port_.SetMask(kMaskFourLine)) return false;
    return port_.Stage(staging::QpiExit()) && port_.Flush();
}

bool QpiWire::LeaveMode() {
    const bool exitSent = Exit();
    return port_.SetMask(kMaskQpiRead) && exitSent;
}

bool QpiWire::BeginChipErase() {
    if (!port_.SetMask(kMaskQpiSingle)) return false;
    if (!port_.Stage(staging::QpiChipEraseSetup()) || !port_.Flush()) return false;
    // One write carries the enter-QPI command and the two QPI commands.
    port_.Stage(staging::QpiChipEraseEnter());
    return port_.SetMask(kMaskFourLine);
}

bool QpiWire::SendChipErase() {
    return port_.Stage(staging::QpiChipEraseCommands()) && port_.Flush();
}

bool QpiWire::BeginCommand() { return port_.SetMask(kMaskFourLine); }

std::vector<uint8_t> QpiWire::SectorErase(uint32_t address, uint8_t se_cmd) {
    return staging::QpiSectorErase(address, se_cmd);
}

bool QpiWire::BeginPages() {
    // A write that did not go out leaves the flash in SPI mode, where the pages would be garbage.
    return Enter() && port_.Drain() && port_.SetMask(kMaskFourLine);
}

void QpiWire::StagePage(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data, uint32_t n) {
    staging::QpiPageProgram(out, address, data, n);
}

bool QpiWire::BeginRead() { return Enter() && port_.Drain(); }

FlashWire::Step QpiWire::Read(uint32_t address, uint32_t n, uint8_t* out) {
    if (!port_.SetMask(kMaskFourLine)) return Step::Lost;
    if (!port_.Stage(staging::QpiFastReadHeader(address)) || !port_.Flush() || !port_.Drain()) return Step::Failed;
    clock_.SleepMs(50);
    if (!port_.SetMask(kMaskQpiRead)) return Step::Lost;
    stage_.clear();
    staging::QpiReadClocks(stage_, n);
    const uint32_t staged = static_cast<uint32_t>(stage_.size());
    if (!port_.Stage(stage_) || !port_.Flush() || !port_.ReadSamples(samples_, staged)) return Step::Failed;
    staging::DecodeFourLineRead(samples_.data(), n, out);
    return Step::Done;
}

}  // namespace vantrel
