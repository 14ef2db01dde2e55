// Single-precision helpers shared by the layout geometry and the scaler parameters: the layouts are
// computed in single precision, and their positions become whole pixels by truncation toward zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantrel::sya_float {

// Rounds to single precision here and now (nothing kept in a wider register).
inline float R(float v) {
    volatile float rounded = v;
    return rounded;
}

// Truncation toward zero into a pixel coordinate. Negative and non-finite values give 0, values past the
// 32-bit range its maximum; neither occurs for a window on a raster.
inline uint32_t TruncPixel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// Truncation toward zero into a signed count; non-finite and huge values give 0.
inline int64_t TruncCount(float v) {
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18f) return 0;
    return static_cast<int64_t>(v);
}

}  // namespace vantrel::sya_float
