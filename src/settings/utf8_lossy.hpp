#pragma once
// Text read as UTF-8 where it must be valid; the helper lives with the other text helpers.

#include "util/text.hpp"

namespace settings {
using util::utf8_lossy;
} // namespace settings
