// PC keys as the keyboard buffer holds them: an ordinary key is its
// character code (never 0); an extended key is 0 and the key's scan code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dov {

struct PcKey {
  std::uint8_t code = 0;  // 0 for an extended key
  std::uint8_t scan = 0;  // the scan code of an extended key
  bool extended() const { return code == 0; }
  bool operator==(const PcKey&) const = default;
  // What PollKey returns for it: one character, or 0 and the scan code.
  std::string PollText() const {
    return extended() ? std::string{'\0', static_cast<char>(scan)}
                      : std::string(1, static_cast<char>(code));
  }
};

inline constexpr PcKey Ordinary(std::uint8_t code) { return PcKey{code, 0}; }
inline constexpr PcKey Extended(std::uint8_t scan) { return PcKey{0, scan}; }

namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1-F10: 59-68
inline constexpr std::uint8_t kF2 = 60;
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
// Alt-Q..Alt-P 16-25, Alt-A..Alt-L 30-38, Alt-Z..Alt-M 44-50, Alt-1..Alt-0 120-129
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
