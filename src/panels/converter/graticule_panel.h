// What the converter and the extended converter share on their Graticules tab: the eight bars of the
// safe-action and safe-title areas, each start bar limited by its end partner and each end bar by its
// start partner (at least the graticule gap apart), and the three presets written as one block.
//
// A family panel derives from TGraticulePanel instead of TPanelBase and names, through GraticuleField,
// the register row of a graticule bar in its own table.
#pragma once

#include <QPushButton>
#include <array>
#include <cstdint>
#include <string_view>

#include "panels/common/panel_base.h"
#include "panels/common/register_field.h"
#include "panels/converter/zna_registers.h"

namespace vantrel {

class TGraticulePanel : public TPanelBase {
  public:
    using TPanelBase::TPanelBase;

    // Writes a graticule preset (half-percent bytes) in two 4-byte transfers at 81 and 86, whatever
    // the mirror holds, and shows it on the eight bars with their partner limits.
    void Graticule_Set(uint8_t sa_xs, uint8_t sa_ys, uint8_t sa_xe, uint8_t sa_ye, uint8_t st_xs,
                       uint8_t st_ys, uint8_t st_xe, uint8_t st_ye);

  protected:
    // The family's register row of graticule bar `control`.
    virtual const RegisterField& GraticuleField(std::string_view control) const = 0;

    // Connects the eight graticule bars of the field table and the three preset buttons ("DEFAULT",
    // letterbox, pillarbox) to their handlers; after DeclareFields.
    void ConnectGraticules(std::array<QPushButton*, 3> presets);
    // A graticule bar takes its partner's limit and gives its own before its value is set.
    void BeforeFieldRefresh(size_t row) override;
    // Change handler of the eight graticule bars (Graticules_SA_XS_ComboTrackBarChange and its kin).
    void GraticuleBarChange(size_t row);
    // The preset buttons ("DEFAULT", letterbox, pillarbox).
    void Graticules_ButtonClick(int preset);

  private:
    // The limits of a pair's two bars for a start edge at `start` and an end edge at `end` (percent):
    // the start bar's maximum is the end - 10, the end bar's minimum the start + 10, each kept inside
    // 0 to 100 % and widened to take in the bar's own value, so that an edge the unit holds closer
    // than the gap (an end of 0.0 after a start of 0.0) is shown as it is, never as a bar's limit.
    void SetPairLimits(const zna::GraticulePair& pair, double start, double end);
    TComboTrackBar* Bar(std::string_view control) const;
};

}  // namespace vantrel
