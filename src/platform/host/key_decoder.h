// The bytes the terminal sends, as the PC's keys: the one place that decides
// what an Esc is and where a bracketed paste begins and ends. It is fed each
// read, and told when time passed without bytes (Quiet) or when no byte will
// come (End); it keeps no clock.
//
// Esc. A terminal sends a key's sequence in one piece, so Esc and the bytes
// after it in one read are one key (Esc [ A is Up, Esc e is Alt-E). An Esc
// that ends a read begins a sequence only when the next read starts with
// "[" or "O"; before anything else it was typed alone, and it is Esc, as it
// is when no byte follows it before Quiet. Esc and a digit are Esc and then
// the digit whether they come together or apart (a terminal sends Alt with a
// digit the same way): the browser takes the pair for a function key, the
// line input for two keys.
//
// Pastes. Between the terminal's paste marks (Esc [ 200 ~ and Esc [ 201 ~)
// the bytes are text, never keys: a line end (CR, LF or CR LF) and a tab are
// one blank each, the other control bytes are glyphs of their codes (0 is
// refused), every other character is its code page 437 code or look-alike,
// or refused. A paste goes on whole at its end mark, with at most 255 keys
// (the most a line holds); one that held more, or a refused character, is
// marked cut. An unfinished paste waits for its end mark however long.
// Outside pastes a typed character without a code or look-alike is refused.
#pragma once

#include <termkey.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/csi_filter.h"
#include "platform/host/look_alikes.h"
#include "platform/pc/keys.h"

namespace dov {

// What the terminal sent, in order: a key, a typed character refused, or a
// paste.
struct KeyEvent {
  enum class Kind { kKey, kRefused, kPaste };
  Kind kind = Kind::kKey;
  PcKey key{};               // kKey
  std::vector<PcKey> paste;  // kPaste: its keys
  bool cut = false;          // kPaste: it held more than its keys
  bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
 public:
  static constexpr std::size_t kPasteKept = 255;

  // type: the terminal type whose sequences are decoded; utf8: the
  // terminal sends UTF-8 (else one byte is one character).
  KeyDecoder(const char* type, bool utf8);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // False when the decoder could not be made (errno says why).
  bool ok() const { return keys_ != nullptr; }

  void Read(std::string_view bytes, std::vector<KeyEvent>& out);
  // quietMs() passed with no byte: what is held back is taken as it stands.
  void Quiet(std::vector<KeyEvent>& out);
  // No byte will come any more.
  void End(std::vector<KeyEvent>& out);
  // How long to wait for more bytes before Quiet; -1 when nothing waits for
  // it.
  int quietMs() const;

 private:
  void ReadKeys(std::string_view bytes, std::vector<KeyEvent>& out);
  void Decode(const std::string& safe, std::vector<KeyEvent>& out);
  void TakeKeys(std::vector<KeyEvent>& out);
  void ForceKeys(std::vector<KeyEvent>& out);
  void Deliver(const TermKeyKey& key, std::vector<KeyEvent>& out);
  void ReadPaste(std::string_view bytes, std::vector<KeyEvent>& out);
  void PasteBytes(std::string_view text);
  void PasteChar(char32_t ch);
  void PasteCode(std::uint8_t code);
  void EndPaste(std::vector<KeyEvent>& out);

  bool utf8_;
  TermKey* keys_ = nullptr;
  CsiFilter filter_;
  LookAlikes lookAlikes_;
  bool escEndedRead_ = false;    // the last read ended with an Esc held back
  bool decoderWaiting_ = false;  // the decoder holds part of a key
  std::string markHeld_;         // the start of a paste mark, cut by the end of a read

  bool inPaste_ = false;
  std::vector<PcKey> paste_;
  bool pasteCut_ = false;
  std::string endHeld_;  // the start of the end mark, cut by the end of a read
  bool afterCr_ = false;
  char32_t partial_ = 0;  // a UTF-8 character begun
  int continuation_ = 0;  // its bytes still to come
};

}  // namespace dov
