// The process-wide switch that the font renderer consults before it gives a character to a font's
// glyph callback. Scripts change it, so it lives below both sides. It starts out on.
#pragma once

#include <atomic>

namespace pimora {

inline std::atomic<bool> glyph_smoothing_enabled = true;

}  // namespace pimora
