// The program's own look: the maker's logo and the GPI connector picture, both drawn in code, and the
// dark palette every control uses.
#pragma once

#include <QPixmap>
#include <QSize>

namespace vantrel {

// The maker's web address shown under the logo.
inline constexpr const char* kMakerWebAddress = "www.kalvorine-design.example";

QPixmap DrawMakerLogo(QSize size);
// A 37-pin D-sub connector seen from the solder side, pins numbered.
QPixmap DrawGpiConnector(QSize size);
// Fusion style with a dark, low-glare palette for the whole application; edits keep a light field so
// the firmware text shows in the black and red the panels give it.
void ApplyVantrelLook();

}  // namespace vantrel
