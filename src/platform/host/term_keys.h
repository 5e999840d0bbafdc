// Keys as a terminal sends them (decoded by libtermkey) turned into the keys
// of the PC keyboard.
//
// - F1 to F12 with Shift, Ctrl or Alt give the PC's scan codes; when several
//   modifiers are held, Alt wins over Ctrl and Ctrl over Shift, as on the PC.
//   Modified F11 and F12 give the enhanced keyboard's codes 135 to 140.
//   Terminals that report a modified function key as a higher-numbered one
//   (F13-F24 Shift, F25-F36 Ctrl, F37-F48 Ctrl-Shift, F49-F60 Alt, F61-F72
//   Alt-Shift, the xterm convention) are understood.
// - Cursor, page, Home/End (also the Find/Select keys some terminals send for
//   them), Ins and Del; Ctrl-Left/Right/Home/End/PgUp/PgDn have their own
//   codes, other modifiers on these keys are dropped.
// - Alt-letters and Alt-digits give their scan codes; Alt with anything else
//   gives nothing.
// - Enter (CR, keypad Enter) 13, Esc 27, Backspace (DEL or Ctrl-H) 8, Tab 9,
//   Shift-Tab the extended key 15, Ctrl-A to Ctrl-Z 1 to 26 (LF is Ctrl-J,
//   10, never Enter), Ctrl-\ 28,
//   Ctrl-] 29, Ctrl-^ 30, Ctrl-_ 31. The keypad gives its characters.
// - A typed character gives its code page 437 code, marked as a glyph where
//   the code is below 32 (a typed "♥" is code 3 but not Ctrl-C); one without
//   a code gives no key and is marked refused, so that the caller beeps.
// - Everything else (mouse reports, unknown sequences, Ctrl-Alt chords) gives
//   no key and is not refused.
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
