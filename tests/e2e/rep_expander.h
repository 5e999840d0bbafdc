// Expands the "repeat the preceding graphic character" control (REP,
// CSI n b) of a terminal output stream into the characters themselves, as
// xterm shows them. libvterm 0.1.4 misplaces the character written after a
// REP that ends in the next-to-last column (it goes to the next row instead
// of the last column), and ncurses uses REP for runs of ASCII characters.
// Every other byte passes unchanged; a sequence split across two chunks is
// held until it is complete.
#pragma once

#include <string>
#include <string_view>

namespace dov::e2e {

class RepExpander {
 public:
  // The bytes to show for the next chunk of output.
  std::string Push(std::string_view bytes);

 private:
  enum class State { kGround, kEscape, kCsi, kString, kStringEscape };
  State state_ = State::kGround;
  std::string held_;     // an unfinished control sequence
  std::string last_;     // the last graphic character, as UTF-8
  std::string pending_;  // a graphic character still being read (UTF-8)
  int utf8Left_ = 0;
};

}  // namespace dov::e2e
