// Keys as a terminal sends them (decoded by libtermkey) as the keys of the PC
// keyboard; a typed character is always a character, never an editing key.
#pragma once

#include <termkey.h>

#include <optional>

#include "platform/pc/keys.h"

namespace dov {

// The PC key of a terminal key press, or nullopt. When refused is given it
// is set to true for a typed character that has no code page 437 code and to
// false otherwise.
std::optional<PcKey> PcKeyOf(const TermKeyKey& key, bool* refused = nullptr);

}  // namespace dov
