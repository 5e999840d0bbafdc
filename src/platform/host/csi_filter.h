// Keeps control sequences that no key sends away from the key decoder.
//
// libtermkey 0.22 reads past its tables on some CSI sequences: one holding an
// intermediate byte (0x20 to 0x2F), a private marker (< = > ?) or any other
// byte but parameters (digits, ":" and ";") before its final byte, a
// parameter too large for an int, more parameters than it keeps, or a key
// code sequence (final byte "u") without its code; it may
// crash or return a key of no known type. No key of a terminal is sent that
// way (such sequences are replies and mouse reports, which the program never
// asks for), so the filter drops each such sequence whole, with the Escs
// before it, up to its final byte (0x40 to 0x7F, as the decoder reads it).
// A one-byte CSI (0x9B) goes on as Esc [; other C1 control bytes that are
// not part of a UTF-8 character are dropped. Every other byte passes on
// unchanged and in order. An Esc, and a sequence not yet complete, are held
// back until the bytes after them show what they are, or until Flush (the
// Esc timeout) releases them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace dov {

class CsiFilter {
 public:
  // utf8: the terminal sends UTF-8 (the continuation bytes of a character
  // are text, never C1 controls).
  explicit CsiFilter(bool utf8) : utf8_(utf8) {}

  // The bytes that may go to the decoder now.
  std::string Feed(std::string_view bytes);
  // Releases what is held back (Escs, or an unfinished sequence that holds
  // nothing dangerous); drops an unfinished dangerous one.
  std::string Flush();
  bool holding() const { return state_ != State::kText; }
  // Only Escs are held: the bytes so far ended with an Esc.
  bool holdingEscs() const { return state_ == State::kEsc; }

 private:
  void Take(unsigned char byte, std::string& out);
  void TakeText(unsigned char byte, std::string& out);
  void TakeCsi(unsigned char byte, std::string& out);
  void Emit(std::string& out, unsigned char final);  // the held sequence and its final byte
  void Reset();

  enum class State { kText, kEsc, kCsi, kLinuxKey };
  bool utf8_;
  State state_ = State::kText;
  int escs_ = 0;        // Escs held before the sequence
  std::string params_;  // the CSI's bytes before its final byte
  bool dangerous_ = false;
  int digits_ = 0;         // digits of the current parameter
  int separators_ = 0;     // ":" and ";" so far
  Utf8Decoder character_;  // the UTF-8 character that the text bytes are in
};

}  // namespace dov
