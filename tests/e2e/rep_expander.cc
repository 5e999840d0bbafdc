/*
 * Filters terminal output one byte at a time through a small state machine whose state lasts
 * between calls, so chunks must be pushed in stream order. Text goes out at once and is also
 * remembered as the last whole character; control sequences are held until their end, then passed
 * on or, for a plain repeat, replaced by copies of that character.
 */
#include "e2e/rep_expander.h"

#include <algorithm>

namespace dov::e2e {

std::string RepExpander::Push(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (c == 0x1b) {
          state_ = State::kEscape;
          held_.assign(1, ch);
          continue;
        }
        out.push_back(ch);
        // Control characters leave last_ alone, so a repeat after them still copies the character
        // before them.
        if (c < 0x20 || c == 0x7f) continue;
        if (c >= 0x80 && c < 0xC0) {  // a continuation byte
          if (utf8Left_ > 0) {
            pending_.push_back(ch);
            if (--utf8Left_ == 0) last_ = pending_;
          }
          continue;
        }
        pending_.assign(1, ch);
        // The lead byte tells how many continuation bytes follow: 0xE2 gives 2. Until they have
        // come, last_ keeps the previous character.
        utf8Left_ = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (utf8Left_ == 0) last_ = pending_;
        continue;
      case State::kEscape:
        held_.push_back(ch);
        if (c == '[') {
          state_ = State::kCsi;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::kString;
        } else if (c >= 0x20 && c <= 0x2F) {
          // an intermediate byte (ESC ( B and the like): one more byte follows
        } else {
          out += held_;
          held_.clear();
          state_ = State::kGround;
        }
        continue;
      case State::kCsi:
        held_.push_back(ch);
        if (c >= 0x40 && c <= 0x7E) {
          // Drops the leading ESC [ and the final byte: for ESC [ 7 8 b, five bytes held, this
          // leaves "78".
          std::string_view params(held_.data() + 2, held_.size() - 3);
          bool plain = std::all_of(params.begin(), params.end(),
                                   [](char p) { return p >= '0' && p <= '9'; });
          if (c == 'b' && plain && !last_.empty()) {
            // An empty or zero count repeats once.
            int count = params.empty() ? 1 : std::max(1, std::stoi(std::string(params)));
            for (int i = 0; i < count; ++i) out += last_;
          } else {
            out += held_;
          }
          held_.clear();
          state_ = State::kGround;
        }
        continue;
      case State::kString:
        held_.push_back(ch);
        if (c == 0x07) {
          out += held_;
          held_.clear();
          state_ = State::kGround;
        } else if (c == 0x1b) {
          state_ = State::kStringEscape;
        }
        continue;
      case State::kStringEscape:
        held_.push_back(ch);
        out += held_;
        held_.clear();
        state_ = State::kGround;
        continue;
    }
  }
  return out;
}

}  // namespace dov::e2e
