// Terminal bytes through libtermkey (as the xterm it decodes for) and the
// PC key decoder. The first byte chooses UTF-8 or raw decoding, the rest is
// what the terminal sent.
//
// Checked for every key: the decoder never crashes, a refused character
// gives no key, and every key it gives is an ordinary code 1 to 255 or an
// extended key whose scan code the PC keyboard has (the table of scan codes,
// and 135 to 140 for the modified F11 and F12 of the enhanced keyboard).
#include <termkey.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/host/csi_filter.h"
#include "platform/host/term_keys.h"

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

TermKey* Decoder(bool utf8) {
  static TermKey* decoders[2] = {nullptr, nullptr};
  TermKey*& tk = decoders[utf8 ? 1 : 0];
  if (!tk) {
    tk = termkey_new_abstract(
        "xterm", (utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW) | TERMKEY_FLAG_CONVERTKP);
    if (!tk) Fail("termkey_new_abstract failed", 0, 0);
  }
  return tk;
}

void Check(const TermKeyKey& key) {
  static const std::array<bool, 256> known = PcScanCodes();
  bool refused = false;
  std::optional<dov::PcKey> pc = dov::PcKeyOf(key, &refused);
  if (refused && pc) Fail("a refused character gave a key", pc->code, pc->scan);
  if (!pc) return;
  if (pc->extended()) {
    if (!known[pc->scan]) Fail("a scan code the PC keyboard does not have", pc->code, pc->scan);
  } else if (pc->scan != 0) {
    Fail("an ordinary key with a scan code", pc->code, pc->scan);
  }
}

// The bytes go through the same filter as the terminal's own input before
// they reach the decoder.
void Push(TermKey* tk, const std::string& safe) {
  TermKeyKey key;
  const char* bytes = safe.data();
  std::size_t left = safe.size();
  while (left > 0) {
    std::size_t taken = termkey_push_bytes(tk, bytes, left);
    if (taken == 0 || taken == static_cast<std::size_t>(-1)) {
      // The buffer is full of a sequence that is not complete yet: take it
      // as the Esc timeout would.
      if (termkey_getkey_force(tk, &key) != TERMKEY_RES_KEY) Fail("the decoder is stuck", 0, 0);
      Check(key);
      continue;
    }
    bytes += taken;
    left -= taken;
    while (termkey_getkey(tk, &key) == TERMKEY_RES_KEY) Check(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  TermKey* tk = Decoder(utf8);
  dov::CsiFilter filter(utf8);
  // Fed in pieces of up to 7 bytes, as reads from a terminal come.
  std::size_t at = 1;
  while (at < size) {
    std::size_t piece = std::min<std::size_t>(1 + data[at] % 7, size - at);
    Push(tk, filter.Feed(std::string_view(reinterpret_cast<const char*>(data + at), piece)));
    at += piece;
  }
  // What is left is a partial sequence, as after the Esc timeout.
  Push(tk, filter.Flush());
  TermKeyKey key;
  while (termkey_getkey_force(tk, &key) == TERMKEY_RES_KEY) Check(key);
  return 0;
}
