// How serial-flash commands reach the flash over the bridge pins: one line at a time (SPI mode 0, on
// SPI-only boards, and for the single-line read every board answers) or four lines at a time (QPI mode
// 3, on QPI boards). The flash operations (SerialFlash) are written once over this face; the pin bytes
// come from the staging functions (link/staging_flash.h).
#pragma once

#include <cstdint>
#include <vector>

#include "link/bitbang_port.h"
#include "link/clock.h"

namespace vantrel {

class FlashWire {
  public:
    // The outcome of a step that can lose the flash: Lost when the driver refused a mask change, after
    // which the flash is not talked to again (not even to leave its mode).
    enum class Step { Done, Failed, Lost };

    virtual ~FlashWire() = default;

    // Page programs staged per USB write, and bytes read per read write.
    virtual uint32_t PagesPerFlush() const = 0;
    virtual uint32_t ReadChunk() const = 0;

    // The flash's status register.
    virtual bool ReadStatus(uint8_t& status) = 0;
    // Leaves the wire's mode (QPI: the exit command, then the mask that releases the data lines to the
    // flash): true when both went through. Nothing to do on one line.
    virtual bool LeaveMode() = 0;

    // A chip erase: the part sent before the wire's mode is entered, then the commands in the mode.
    virtual bool BeginChipErase() = 0;
    virtual bool SendChipErase() = 0;
    // Before a command: the mask the wire's commands go out with.
    virtual bool BeginCommand() = 0;
    virtual std::vector<uint8_t> SectorErase(uint32_t address, uint8_t se_cmd) = 0;
    // Before the pages (the queues drained, the wire's mode entered), and one page appended to `out`.
    virtual bool BeginPages() = 0;
    virtual void StagePage(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data, uint32_t n) = 0;
    // Before the reads, and one read of `n` bytes (at most ReadChunk()) into `out`.
    virtual bool BeginRead() = 0;
    virtual Step Read(uint32_t address, uint32_t n, uint8_t* out) = 0;

  protected:
    FlashWire(BitBangPort& port, Clock& clock) : port_(port), clock_(clock) {}
    BitBangPort& port_;
    Clock& clock_;
    std::vector<uint8_t> stage_;    // staged pin bytes, reused
    std::vector<uint8_t> samples_;  // samples read back, reused
};

// SPI mode 0 on one line, D7 high (SPI-only boards).
class SpiWire final : public FlashWire {
  public:
    SpiWire(BitBangPort& port, Clock& clock) : FlashWire(port, clock) {}
    uint32_t PagesPerFlush() const override;
    uint32_t ReadChunk() const override;
    bool ReadStatus(uint8_t& status) override;
    bool LeaveMode() override { return true; }
    bool BeginChipErase() override;
    bool SendChipErase() override { return true; }
    bool BeginCommand() override { return true; }
    std::vector<uint8_t> SectorErase(uint32_t address, uint8_t se_cmd) override;
    bool BeginPages() override;
    void StagePage(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data, uint32_t n) override;
    bool BeginRead() override;
    Step Read(uint32_t address, uint32_t n, uint8_t* out) override;
};

// QPI mode 3 on four lines (QPI boards); commands enter QPI mode and LeaveMode leaves it.
class QpiWire final : public FlashWire {
  public:
    QpiWire(BitBangPort& port, Clock& clock) : FlashWire(port, clock) {}
    uint32_t PagesPerFlush() const override;
    uint32_t ReadChunk() const override;
    bool ReadStatus(uint8_t& status) override;
    bool LeaveMode() override;
    bool BeginChipErase() override;
    bool SendChipErase() override;
    bool BeginCommand() override;
    std::vector<uint8_t> SectorErase(uint32_t address, uint8_t se_cmd) override;
    bool BeginPages() override;
    void StagePage(std::vector<uint8_t>& out, uint32_t address, const uint8_t* data, uint32_t n) override;
    bool BeginRead() override;
    Step Read(uint32_t address, uint32_t n, uint8_t* out) override;

    // The flash's enter-QPI (35h, single line) and exit-QPI (F5h, four lines) commands.
    bool Enter();
    bool Exit();
};

}  // namespace vantrel
