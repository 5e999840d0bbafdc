// PC keys as the keyboard buffer holds them: an ordinary key is its
// character code (never 0); an extended key is 0 and the key's scan code.
//
// An ordinary key is either a control key (Enter, Esc, Ctrl with a letter)
// or a typed character. The two share the codes below 32: a typed "♥" is
// code 3 like Ctrl-C. A typed character below 32 is marked as a glyph, so
// that the line input never takes it for an editing key; for codes from 32
// on the mark is never set (the code is a character in any case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dov {

struct PcKey {
  std::uint8_t code = 0;  // 0 for an extended key
  std::uint8_t scan = 0;  // the scan code of an extended key
  bool glyph = false;     // a typed character whose code is below 32
  bool extended() const { return code == 0; }
  bool operator==(const PcKey&) const = default;
  // What PollKey returns for it: one character, or 0 and the scan code.
  std::string PollText() const {
    return extended() ? std::string{'\0', static_cast<char>(scan)}
                      : std::string(1, static_cast<char>(code));
  }
};

inline constexpr PcKey Ordinary(std::uint8_t code) { return PcKey{code, 0, false}; }
inline constexpr PcKey Extended(std::uint8_t scan) { return PcKey{0, scan, false}; }
// A typed character (never 0): marked as a glyph when its code is below 32.
inline constexpr PcKey Glyph(std::uint8_t code) { return PcKey{code, 0, code < 32}; }

// The codes of the ordinary keys that are not characters.
namespace ctrl {
inline constexpr std::uint8_t kCtrlA = 1;
inline constexpr std::uint8_t kCtrlB = 2;  // word left
inline constexpr std::uint8_t kCtrlC = 3;  // break
inline constexpr std::uint8_t kCtrlD = 4;
inline constexpr std::uint8_t kCtrlE = 5;  // delete to the end
inline constexpr std::uint8_t kCtrlF = 6;  // word right
inline constexpr std::uint8_t kCtrlG = 7;
inline constexpr std::uint8_t kBackspace = 8;  // Ctrl-H
inline constexpr std::uint8_t kTab = 9;        // Ctrl-I
inline constexpr std::uint8_t kCtrlJ = 10;     // line feed
inline constexpr std::uint8_t kCtrlK = 11;     // home
inline constexpr std::uint8_t kCtrlL = 12;
inline constexpr std::uint8_t kEnter = 13;  // Ctrl-M
inline constexpr std::uint8_t kCtrlN = 14;  // end
inline constexpr std::uint8_t kCtrlO = 15;
inline constexpr std::uint8_t kCtrlP = 16;
inline constexpr std::uint8_t kCtrlQ = 17;
inline constexpr std::uint8_t kCtrlR = 18;  // insert mode
inline constexpr std::uint8_t kCtrlS = 19;
inline constexpr std::uint8_t kCtrlT = 20;
inline constexpr std::uint8_t kCtrlU = 21;  // erase the line
inline constexpr std::uint8_t kCtrlV = 22;
inline constexpr std::uint8_t kCtrlW = 23;
inline constexpr std::uint8_t kCtrlX = 24;
inline constexpr std::uint8_t kCtrlY = 25;
inline constexpr std::uint8_t kCtrlZ = 26;           // end of file
inline constexpr std::uint8_t kEsc = 27;             // Ctrl-[
inline constexpr std::uint8_t kCtrlBackslash = 28;   // right
inline constexpr std::uint8_t kCtrlBracket = 29;     // Ctrl-], left
inline constexpr std::uint8_t kCtrlCaret = 30;       // Ctrl-^
inline constexpr std::uint8_t kCtrlUnderscore = 31;  // Ctrl-_
inline constexpr std::uint8_t kFirstCharacter = 32;  // the blank: from here on every code is one
}  // namespace ctrl

namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1-F10: 59-68
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kShiftF1 = 84;  // 84-93
inline constexpr std::uint8_t kCtrlF1 = 94;   // 94-103
inline constexpr std::uint8_t kAltF1 = 104;   // 104-113
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt-1 to Alt-9: 120-128
inline constexpr std::uint8_t kAlt0 = 129;
// Alt-Q..Alt-P 16-25, Alt-A..Alt-L 30-38, Alt-Z..Alt-M 44-50
}  // namespace scan

// The two keys that the program traps.
enum class TrapKey { kF2 = 0, kF10 = 1 };

// F2 or F10, with or without Shift, Ctrl or Alt.
inline std::optional<TrapKey> TrapKeyOf(PcKey key) {
  if (!key.extended()) return std::nullopt;
  for (int base : {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1}) {
    if (key.scan == base + 1) return TrapKey::kF2;
    if (key.scan == base + 9) return TrapKey::kF10;
  }
  return std::nullopt;
}

}  // namespace dov
