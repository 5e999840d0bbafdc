// The line input. The line is kept as text with a cursor index; after every
// edit the changed tail is written again from its first changed character,
// one character at a time by the screen's writing rules (so the line wraps
// past column 80 and scrolls rows 1 to 24 on row 24), and the cells that a
// deletion frees are written blank. Where each character of the line stands
// is remembered as it is written; a scroll moves every remembered place up
// by one row.
//
// A typed character is never an editing key: a glyph whose code page 437
// code is below 32 (a typed "♥" is code 3, like Ctrl-C) enters the line as
// that code, except 10, 13 and 26, which are refused with the beep (they
// would split the record's line or end the file for its reader). The control
// keys keep their meaning.
//
// The beep for a refused key does not sound at once: it sounds when the
// keyboard next waits, after the screen is shown, and the keys refused
// before that give one beep. So a paste longer than the line shows its echo
// and ends without a quarter of a second for each character past the limit.
//
// Choices where the PC's table of keys says nothing:
//  - Ctrl-Z (code 26) is refused with a beep: in a description record it
//    would end the file for reading at the next start. Ctrl-J (10) and Enter
//    (13) are keys, so codes 10, 13 and 26 never enter a line.
//  - Keys the table does not list (Ctrl-T, Ctrl-^, Ctrl-_, and extended keys
//    such as Alt-minus or the keypad's 5) are answered with a beep and change
//    nothing, like the other keys that have no use here.
//  - F2 and F10, when they are not trapped, do nothing, like F1.
//  - Ctrl-Left with no word before the cursor goes to the start of the line;
//    Ctrl-Right with no word after it goes to the end of the line.
//  - Enter writes its line end from where the cursor stands; at the end of a
//    line whose last character is in column 80 that is the row of that
//    character, so the line end goes to the row below it.
//  - A line that would start past the end of a row (a character was just
//    written into column 80) starts at column 1 of the next row.
//  - When the input ends, the cursor gets back the shape and visibility it
//    had when the input began; while the input waits it is visible.
//
// A prompt (a line of a few dozen characters on one row) takes the same keys
// but for Esc and Ctrl-C, which close it without a line: an operator leaving
// a prompt expects the program to go on, not to erase the line or end the
// run. Its line ends without a line end (on row 25 one would scroll the
// screen), and an F10 press closes it at once, so that the run ends without
// waiting for Enter.
#include "platform/pc/line_input.h"

#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/keys.h"

namespace dov {

namespace {

constexpr std::size_t kNotInLine = static_cast<std::size_t>(-1);
constexpr int kInsertStartLine = 4;
constexpr int kInsertStopLine = 7;

// The codes below the blank that the line holds as characters: Ctrl-A,
// Ctrl-D, Ctrl-O to Ctrl-Q, Ctrl-S and Ctrl-V to Ctrl-Y. Every code from the
// blank on is a character too.
bool EnteredAsCharacter(std::uint8_t code) {
  switch (code) {
    case ctrl::kCtrlA:
    case ctrl::kCtrlD:
    case ctrl::kCtrlO:
    case ctrl::kCtrlP:
    case ctrl::kCtrlQ:
    case ctrl::kCtrlS:
    case ctrl::kCtrlV:
    case ctrl::kCtrlW:
    case ctrl::kCtrlX:
    case ctrl::kCtrlY:
      return true;
    default:
      return code >= ctrl::kFirstCharacter;
  }
}

// The codes a typed glyph may bring into the line: all but those that end
// a record's line (10, 13) or the file for its reader (26), and 0.
bool StoredAsTyped(std::uint8_t code) {
  return code != 0 && code != ctrl::kCtrlJ && code != ctrl::kEnter && code != ctrl::kCtrlZ;
}

bool IsWordChar(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

struct Place {
  int row;
  int col;
};

class LineEditor {
 public:
  LineEditor(Console& console, const LineInputOptions& options)
      : console_(console), screen_(console.screen()), options_(options) {
    if (screen_.cursor().pastEnd) screen_.WriteLine("");
    const CursorState& cursor = screen_.cursor();
    start_ = {cursor.row, cursor.col};
    visible_ = cursor.visible;
    startLine_ = cursor.startLine;
    stopLine_ = cursor.stopLine;
    line_ = options.initial.substr(0, options.maxLength);
    if (!line_.empty()) Show(0, 0);
    pos_ = line_.size();
  }

  LineInputResult Run() {
    for (;;) {
      PlaceCursor();
      PcKey key;
      if (options_.prompt) {
        std::optional<PcKey> typed = console_.keyboard().WaitKeyUnless(TrapKey::kF10);
        if (!typed) return Cancel();
        key = *typed;
      } else {
        key = console_.keyboard().WaitKey();
      }
      if (key.extended()) {
        Extended(key.scan);
      } else if (key.glyph) {
        Glyph(key.code);
      } else if (key.code == ctrl::kEnter) {
        return Finish();
      } else if (options_.prompt && (key.code == ctrl::kEsc || key.code == ctrl::kCtrlC)) {
        return Cancel();
      } else if (key.code == ctrl::kCtrlC) {
        return Break();
      } else {
        Ordinary(key.code);
      }
    }
  }

 private:
  // A typed character: entered unless its code would change how the stored
  // record is read. Never an editing key, whatever its code.
  void Glyph(std::uint8_t code) {
    if (StoredAsTyped(code)) {
      Type(static_cast<char>(code));
    } else {
      Refuse();
    }
  }

  // A control key that no editing key takes: entered when the line holds
  // its code as a character, else refused.
  void Character(std::uint8_t code) {
    if (EnteredAsCharacter(code)) {
      Type(static_cast<char>(code));
    } else {
      Refuse();
    }
  }

  void Ordinary(std::uint8_t code) {
    switch (code) {
      case ctrl::kCtrlB:
        WordLeft();
        break;
      case ctrl::kCtrlE:
        DeleteToEnd();
        break;
      case ctrl::kCtrlF:
        WordRight();
        break;
      case ctrl::kBackspace:
        Backspace();
        break;
      case ctrl::kTab:
        Tab();
        break;
      case ctrl::kCtrlJ:
        insert_ = false;
        break;
      case ctrl::kCtrlK:
        Home();
        break;
      case ctrl::kCtrlN:
        End();
        break;
      case ctrl::kCtrlR:
        insert_ = !insert_;
        break;
      case ctrl::kCtrlU:
      case ctrl::kEsc:
        EraseLine();
        break;
      case ctrl::kCtrlBackslash:
        Right();
        break;
      case ctrl::kCtrlBracket:
        Left();
        break;
      default:
        // Ctrl-A, Ctrl-D, ... and every code from the blank on are entered;
        // Ctrl-G, Ctrl-L, Ctrl-Z and the unlisted ones are refused.
        Character(code);
    }
  }

  void Extended(std::uint8_t code) {
    switch (code) {
      case scan::kHome:
        Home();
        break;
      case scan::kLeft:
        Left();
        break;
      case scan::kRight:
        Right();
        break;
      case scan::kEnd:
        End();
        break;
      case scan::kIns:
        insert_ = !insert_;
        break;
      case scan::kDel:
        Delete();
        break;
      case scan::kCtrlLeft:
        WordLeft();
        break;
      case scan::kCtrlRight:
        WordRight();
        break;
      case scan::kCtrlEnd:
        DeleteToEnd();
        break;
      case scan::kF11:
      case scan::kF12:
        break;
      default:
        if (code >= scan::kF1 && code <= scan::kF10) break;
        Refuse();
    }
  }

  // The input's beep. It sounds when the keyboard next waits, after the
  // echo is shown; the keys refused before that give one beep.
  void Refuse() { console_.BeepSoon(); }

  // --- editing ---

  // Enters a character at the cursor; false (with a beep) when the line is
  // full and the character would lengthen it.
  bool Type(char ch) {
    if (insert_ || pos_ == line_.size()) {
      if (line_.size() >= options_.maxLength) {
        Refuse();
        return false;
      }
      line_.insert(pos_, 1, ch);
    } else {
      line_[pos_] = ch;
    }
    Show(pos_, 0);
    ++pos_;
    return true;
  }

  void Erase(std::size_t from, std::size_t count) {
    if (count == 0) return;
    line_.erase(from, count);
    Show(from, count);
  }

  void Backspace() {
    if (pos_ > 0) {
      --pos_;
      Erase(pos_, 1);
    } else {
      Erase(0, line_.empty() ? 0 : 1);
    }
  }
  void Delete() { Erase(pos_, pos_ < line_.size() ? 1 : 0); }
  void DeleteToEnd() {
    insert_ = false;
    Erase(pos_, line_.size() - pos_);
  }
  void EraseLine() {
    insert_ = false;
    pos_ = 0;
    Erase(0, line_.size());
  }
  void Tab() {
    std::size_t blanks = 8 - pos_ % 8;
    for (std::size_t i = 0; i < blanks; ++i) {
      if (!Type(' ')) break;
    }
  }
  void Left() {
    insert_ = false;
    if (pos_ > 0) --pos_;
  }
  void Right() {
    if (pos_ < line_.size()) {
      insert_ = false;
      ++pos_;
    } else if (line_.size() >= options_.maxLength) {
      Refuse();
    } else {
      insert_ = false;
      Type(' ');
    }
  }
  void Home() {
    insert_ = false;
    pos_ = 0;
  }
  void End() {
    insert_ = false;
    pos_ = line_.size();
  }
  void WordLeft() {
    insert_ = false;
    while (pos_ > 0 && !IsWordChar(line_[pos_ - 1])) --pos_;
    while (pos_ > 0 && IsWordChar(line_[pos_ - 1])) --pos_;
  }
  void WordRight() {
    insert_ = false;
    while (pos_ < line_.size() && IsWordChar(line_[pos_])) ++pos_;
    while (pos_ < line_.size() && !IsWordChar(line_[pos_])) ++pos_;
  }

  LineInputResult Finish() {
    PlaceCursor();
    if (!options_.prompt) screen_.WriteLine("");
    RestoreCursorShape();
    return LineInputResult{line_, false};
  }

  LineInputResult Cancel() {
    RestoreCursorShape();
    LineInputResult result{line_, false};
    result.cancelled = true;
    return result;
  }

  LineInputResult Break() {
    console_.keyboard().Discard();
    std::size_t first = PositionFor(line_.size());
    for (std::size_t i = first; i < line_.size(); ++i) WriteChar(line_[i], i);
    for (char ch : std::string_view("*Break*")) WriteChar(ch, kNotInLine);
    RestoreCursorShape();
    return LineInputResult{line_, true};
  }

  // --- echo ---

  // The line has changed from index `from` on; `freed` cells after its new
  // end showed characters before and are written blank.
  void Show(std::size_t from, std::size_t freed) {
    std::size_t first = PositionFor(from);
    for (std::size_t i = first; i < line_.size(); ++i) WriteChar(line_[i], i);
    for (std::size_t i = 0; i < freed; ++i) WriteChar(' ', kNotInLine);
    places_.resize(line_.size());
  }

  // Moves the screen's cursor so that writing goes on at line index
  // `index`, and returns the index to write from. Past the last place known
  // the previous character is written again, so that the screen itself
  // wraps (and scrolls) to where the next one goes.
  std::size_t PositionFor(std::size_t index) {
    if (index < places_.size()) {
      screen_.MoveCursor(places_[index].row, places_[index].col);
      return index;
    }
    if (places_.empty()) {
      screen_.MoveCursor(start_.row, start_.col);
      return 0;
    }
    screen_.MoveCursor(places_.back().row, places_.back().col);
    return places_.size() - 1;
  }

  // Writes one character where the screen's cursor stands and remembers
  // where it landed as the place of line index `index`.
  void WriteChar(char ch, std::size_t index) {
    const CursorState& before = screen_.cursor();
    const bool scrolls = before.pastEnd && before.row >= Screen::kRows - 1;
    screen_.WriteText(std::string_view(&ch, 1));
    if (scrolls) {
      for (Place& place : places_) {
        if (place.row < Screen::kRows) --place.row;
      }
      if (start_.row < Screen::kRows) --start_.row;
    }
    const CursorState& after = screen_.cursor();
    Place landed{after.row, after.pastEnd ? Screen::kCols : after.col - 1};
    if (index == places_.size()) {
      places_.push_back(landed);
    } else if (index < places_.size()) {
      places_[index] = landed;
    }
  }

  // Shows the cursor at line index pos_, in the shape of the mode. At the
  // end of a line whose last character stands in column 80 it stays on that
  // character's cell, as the screen's own cursor does there.
  void PlaceCursor() {
    Place at = start_;
    if (pos_ < places_.size()) {
      at = places_[pos_];
    } else if (!places_.empty()) {
      at = places_.back();
      if (at.col < Screen::kCols) ++at.col;
    }
    if (insert_) {
      screen_.MoveCursor(at.row, at.col, 1, kInsertStartLine, kInsertStopLine);
    } else {
      screen_.MoveCursor(at.row, at.col, 1, startLine_, stopLine_);
    }
  }

  void RestoreCursorShape() {
    const CursorState& cursor = screen_.cursor();
    if (cursor.pastEnd) return;  // the cursor's place is the line's own; keep it
    screen_.MoveCursor(cursor.row, cursor.col, visible_ ? 1 : 0, startLine_, stopLine_);
  }

  Console& console_;
  Screen& screen_;
  const LineInputOptions& options_;
  Text line_;
  std::size_t pos_ = 0;
  bool insert_ = false;
  Place start_{1, 1};
  std::vector<Place> places_;  // where line_[i] stands on the screen
  bool visible_ = true;
  int startLine_ = 6;
  int stopLine_ = 7;
};

}  // namespace

LineInputResult InputLine(Console& console, const LineInputOptions& options) {
  return LineEditor(console, options).Run();
}

}  // namespace dov
