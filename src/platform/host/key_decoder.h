// The bytes the terminal sends, as the PC's keys: the one place that decides what
// an Esc is and where a paste begins and ends. It is fed reads and keeps no clock.
#pragma once

#include <termkey.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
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
  // How long a paste may pause before it is taken as ended.
  static constexpr int kPasteQuietMs = 500;

  // type: the terminal type whose sequences are decoded; utf8: the
  // terminal sends UTF-8 (else one byte is one character).
  KeyDecoder(const char* type, bool utf8);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  // False when the decoder could not be made (errno says why).
  bool ok() const { return keys_ != nullptr; }

  void Read(std::string_view bytes, std::vector<KeyEvent>& out);
  // quietMs() passed with no byte: what is held back is taken as it stands,
  // and a paste whose end mark has not come ends.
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
  Utf8Decoder pasteChar_;  // a UTF-8 character begun
};

}  // namespace dov
