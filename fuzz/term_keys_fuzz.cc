// Terminal bytes through the KeyDecoder, as the keyboard thread feeds it
// (as the xterm it decodes for). The first byte chooses UTF-8 or raw
// decoding, the rest is what the terminal sent, in reads of 1 to 7 bytes
// with a quiet spell after some of them.
//
// Checked for every key: the decoder never crashes, and every key it gives
// is an ordinary code 1 to 255 or an extended key whose scan code the PC
// keyboard has (the table of scan codes, and 135 to 140 for the modified F11
// and F12 of the enhanced keyboard); a paste holds at most 255 keys, none of
// them a line end (10, 13), code 0 or an extended key.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/key_decoder.h"

namespace {

[[noreturn]] void Fail(const char* what, int code, int scan) {
  std::fprintf(stderr, "term_keys: %s (code %d, scan %d)\n", what, code, scan);
  std::abort();
}

std::array<bool, 256> PcScanCodes() {
  std::array<bool, 256> known{};
  auto range = [&](int from, int to) {
    for (int s = from; s <= to; ++s) known[s] = true;
  };
  range(59, 68);    // F1-F10
  range(84, 93);    // Shift-F1-F10
  range(94, 103);   // Ctrl-F1-F10
  range(104, 113);  // Alt-F1-F10
  range(133, 134);  // F11, F12
  range(135, 140);  // Shift, Ctrl, Alt with F11, F12
  range(15, 15);    // Shift-Tab
  for (int s : {71, 72, 73, 75, 77, 79, 80, 81, 82, 83}) known[s] = true;
  for (int s : {115, 116, 117, 118, 119, 132}) known[s] = true;
  range(16, 25);    // Alt-Q to Alt-P
  range(30, 38);    // Alt-A to Alt-L
  range(44, 50);    // Alt-Z to Alt-M
  range(120, 129);  // Alt-1 to Alt-0
  return known;
}

void Check(dov::PcKey pc) {
  static const std::array<bool, 256> known = PcScanCodes();
  if (pc.extended()) {
    if (!known[pc.scan]) Fail("a scan code the PC keyboard does not have", pc.code, pc.scan);
  } else if (pc.scan != 0) {
    Fail("an ordinary key with a scan code", pc.code, pc.scan);
  }
}

void Check(std::vector<dov::KeyEvent>& events) {
  for (const dov::KeyEvent& event : events) {
    if (event.kind == dov::KeyEvent::Kind::kKey) Check(event.key);
    if (event.kind != dov::KeyEvent::Kind::kPaste) continue;
    if (event.paste.size() > dov::KeyDecoder::kPasteKept) Fail("a paste too long", 0, 0);
    for (dov::PcKey pc : event.paste) {
      if (pc.extended() || pc.code == 10 || pc.code == 13) {
        Fail("a paste with a line end or an extended key", pc.code, pc.scan);
      }
    }
  }
  events.clear();
}

dov::KeyDecoder& Decoder(bool utf8) {
  static dov::KeyDecoder* decoders[2] = {nullptr, nullptr};
  dov::KeyDecoder*& decoder = decoders[utf8 ? 1 : 0];
  if (!decoder) {
    decoder = new dov::KeyDecoder("xterm", utf8);
    if (!decoder->ok()) Fail("the decoder cannot be made", 0, 0);
  }
  return *decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  dov::KeyDecoder& decoder = Decoder(utf8);
  std::vector<dov::KeyEvent> events;
  std::size_t at = 1;
  while (at < size) {
    const std::size_t piece = std::min<std::size_t>(1 + data[at] % 7, size - at);
    const bool quiet = data[at] & 0x80;
    decoder.Read(std::string_view(reinterpret_cast<const char*>(data + at), piece), events);
    if (quiet) decoder.Quiet(events);
    Check(events);
    at += piece;
  }
  // The terminal goes: what is held is taken as it stands, and the decoder
  // is ready for the next input.
  decoder.End(events);
  Check(events);
  return 0;
}
