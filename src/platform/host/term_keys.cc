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
#include "platform/host/term_keys.h"

#include <cstring>
#include <string_view>

#include "platform/pc/cp437.h"

namespace dov {
namespace {

constexpr int kShift = TERMKEY_KEYMOD_SHIFT;
constexpr int kAlt = TERMKEY_KEYMOD_ALT;
constexpr int kCtrl = TERMKEY_KEYMOD_CTRL;

// The letters in the order of their scan codes, from 16 (Q); '.' where
// the scan code belongs to another key.
constexpr std::string_view kLettersByScan = "qwertyuiop....asdfghjkl.....zxcvbnm";

std::optional<PcKey> FunctionKey(int number, int modifiers) {
  if (number < 1 || number > 72) return std::nullopt;
  static constexpr int kImplied[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  modifiers |= kImplied[(number - 1) / 12];
  int k = (number - 1) % 12;  // 0 for F1
  if (k < 10) {
    int base = (modifiers & kAlt)     ? scan::kAltF1
               : (modifiers & kCtrl)  ? scan::kCtrlF1
               : (modifiers & kShift) ? scan::kShiftF1
                                      : scan::kF1;
    return Extended(static_cast<std::uint8_t>(base + k));
  }
  int base = (modifiers & kAlt)     ? 139
             : (modifiers & kCtrl)  ? 137
             : (modifiers & kShift) ? 135
                                    : 133;
  return Extended(static_cast<std::uint8_t>(base + k - 10));
}

// A cursor or page key: its own Ctrl code where the PC has one.
PcKey MoveKey(std::uint8_t plain, int ctrlScan, int modifiers) {
  if ((modifiers & kCtrl) && ctrlScan != 0) return Extended(static_cast<std::uint8_t>(ctrlScan));
  return Extended(plain);
}

std::optional<PcKey> SymKey(TermKeySym sym, int modifiers) {
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      return Ordinary(8);
    case TERMKEY_SYM_TAB:
      return (modifiers & kShift) ? Extended(scan::kShiftTab) : Ordinary(9);
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return Ordinary(13);
    case TERMKEY_SYM_ESCAPE:
      return Ordinary(27);
    case TERMKEY_SYM_SPACE:
      return Ordinary(32);
    case TERMKEY_SYM_UP:
      return Extended(scan::kUp);
    case TERMKEY_SYM_DOWN:
      return Extended(scan::kDown);
    case TERMKEY_SYM_LEFT:
      return MoveKey(scan::kLeft, scan::kCtrlLeft, modifiers);
    case TERMKEY_SYM_RIGHT:
      return MoveKey(scan::kRight, scan::kCtrlRight, modifiers);
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:
      return MoveKey(scan::kHome, scan::kCtrlHome, modifiers);
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:
      return MoveKey(scan::kEnd, scan::kCtrlEnd, modifiers);
    case TERMKEY_SYM_PAGEUP:
      return MoveKey(scan::kPgUp, scan::kCtrlPgUp, modifiers);
    case TERMKEY_SYM_PAGEDOWN:
      return MoveKey(scan::kPgDn, scan::kCtrlPgDn, modifiers);
    case TERMKEY_SYM_INSERT:
      return Extended(scan::kIns);
    case TERMKEY_SYM_DELETE:
      return Extended(scan::kDel);
    case TERMKEY_SYM_KPPLUS:
      return Ordinary('+');
    case TERMKEY_SYM_KPMINUS:
      return Ordinary('-');
    case TERMKEY_SYM_KPMULT:
      return Ordinary('*');
    case TERMKEY_SYM_KPDIV:
      return Ordinary('/');
    case TERMKEY_SYM_KPCOMMA:
      return Ordinary(',');
    case TERMKEY_SYM_KPPERIOD:
      return Ordinary('.');
    case TERMKEY_SYM_KPEQUALS:
      return Ordinary('=');
    default:
      break;
  }
  if (sym >= TERMKEY_SYM_KP0 && sym <= TERMKEY_SYM_KP9) {
    return Ordinary(static_cast<std::uint8_t>('0' + (sym - TERMKEY_SYM_KP0)));
  }
  return std::nullopt;
}

std::optional<PcKey> AltKey(long cp) {
  if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
  if (cp >= 'a' && cp <= 'z') {
    auto at = kLettersByScan.find(static_cast<char>(cp));
    return Extended(static_cast<std::uint8_t>(16 + at));
  }
  if (cp >= '1' && cp <= '9') return Extended(static_cast<std::uint8_t>(120 + (cp - '1')));
  if (cp == '0') return Extended(129);
  return std::nullopt;
}

std::optional<PcKey> CtrlKey(long cp) {
  if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
  if (cp >= 'a' && cp <= 'z') return Ordinary(static_cast<std::uint8_t>(cp - 'a' + 1));
  switch (cp) {
    case '[':
      return Ordinary(27);
    case '\\':
      return Ordinary(28);
    case ']':
      return Ordinary(29);
    case '^':
      return Ordinary(30);
    case '_':
      return Ordinary(31);
    default:
      return std::nullopt;
  }
}

std::optional<PcKey> CharKey(long cp, int modifiers, bool* refused) {
  if ((modifiers & kCtrl) && (modifiers & kAlt)) return std::nullopt;
  if (modifiers & kAlt) return AltKey(cp);
  if (modifiers & kCtrl) return CtrlKey(cp);
  if (cp < 0 || cp > 0x10FFFF) return std::nullopt;
  if (auto code = UnicodeToCp437(static_cast<char32_t>(cp))) return Glyph(*code);
  if (refused) *refused = true;
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> PcKeyOf(const TermKeyKey& key, bool* refused) {
  if (refused) *refused = false;
  // A key of no type the decoder knows is nothing (read as an int, so that
  // a stray value is never taken for one of the enum's).
  int type;
  std::memcpy(&type, &key.type, sizeof type);
  if (type < TERMKEY_TYPE_UNKNOWN_CSI || type > TERMKEY_TYPE_OSC) return std::nullopt;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return CharKey(key.code.codepoint, key.modifiers, refused);
    case TERMKEY_TYPE_FUNCTION:
      return FunctionKey(key.code.number, key.modifiers);
    case TERMKEY_TYPE_KEYSYM: {
      int sym;
      std::memcpy(&sym, &key.code.sym, sizeof sym);
      if (sym < TERMKEY_SYM_UNKNOWN || sym >= TERMKEY_N_SYMS) return std::nullopt;
      return SymKey(key.code.sym, key.modifiers);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace dov
