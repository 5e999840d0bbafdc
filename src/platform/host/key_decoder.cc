// The bytes the terminal sends, as the PC's keys: the one place that decides
// what an Esc is and where a bracketed paste begins and ends. It is fed each
// read, and told when time passed without bytes (Quiet) or when no byte will
// come (End); it keeps no clock.
//
// Esc. A terminal sends a key's sequence in one piece, so Esc and the bytes
// after it in one read are one key (Esc [ A is Up, Esc e is Alt-E). An Esc
// that ends a read begins a sequence only when the next read starts with
// "[" or "O"; before anything else it was typed alone, and it is Esc, as it
// is when no byte follows it before Quiet. So Esc and a digit in one read
// are Alt and the digit (as a terminal sends Alt-1), and apart they are Esc
// and then the digit; the browser takes either for a function key.
//
// Pastes. Between the terminal's paste marks (Esc [ 200 ~ and Esc [ 201 ~)
// the bytes are text, never keys: a line end (CR, LF or CR LF) and a tab are
// one blank each, the other control bytes are glyphs of their codes (0 is
// refused), every other character is its code page 437 code or look-alike,
// or refused. A paste goes on whole at its end mark, with at most 255 keys
// (the most a line holds); one that held more, or a refused character, is
// marked cut. A paste whose end mark does not come ends when no byte has
// come for a quiet spell (longer than the Esc's, as a paste over a slow link
// may pause between its pieces): what it held so far is the paste, and the
// bytes after are keys again, so F10 and Ctrl-C work. An end mark that comes
// after that gives no key. Outside pastes a typed character without a code
// or look-alike is refused.
#include "platform/host/key_decoder.h"

#include <cerrno>
#include <utility>

#include "platform/host/term_keys.h"

namespace dov {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The length of the longest end of bytes, at least `shortest` long, that is
// the start of mark (but not all of it).
std::size_t MarkBegun(std::string_view bytes, std::string_view mark, std::size_t shortest) {
  for (std::size_t n = std::min(bytes.size(), mark.size() - 1); n >= shortest; --n) {
    if (bytes.substr(bytes.size() - n) == mark.substr(0, n)) return n;
  }
  return 0;
}

KeyEvent KeyOf(PcKey key) { return KeyEvent{KeyEvent::Kind::kKey, key, {}, false}; }

}  // namespace

KeyDecoder::KeyDecoder(const char* type, bool utf8) : utf8_(utf8), filter_(utf8) {
  keys_ =
      termkey_new_abstract(type ? type : "xterm",
                           (utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW) | TERMKEY_FLAG_CONVERTKP);
}

KeyDecoder::~KeyDecoder() {
  if (keys_) termkey_destroy(keys_);
}

int KeyDecoder::quietMs() const {
  if (inPaste_) return kPasteQuietMs;
  if (!markHeld_.empty() || filter_.holding() || decoderWaiting_) {
    return termkey_get_waittime(keys_);
  }
  return -1;
}

void KeyDecoder::Read(std::string_view bytes, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  if (inPaste_) {
    ReadPaste(bytes, out);
    return;
  }
  std::string data = std::exchange(markHeld_, {});
  data += bytes;
  if (escEndedRead_) {
    escEndedRead_ = false;
    if (data.starts_with(kPasteStart.substr(1))) {
      filter_.Flush();  // the Esc was the paste mark's
      inPaste_ = true;
      ReadPaste(std::string_view(data).substr(kPasteStart.size() - 1), out);
      return;
    }
    if (data.front() != '[' && data.front() != 'O') {
      // The Esc that ended the last read came alone: it was typed, it
      // begins no sequence.
      Decode(filter_.Flush(), out);
      ForceKeys(out);
    }
  }
  ReadKeys(data, out);
}

void KeyDecoder::ReadKeys(std::string_view data, std::vector<KeyEvent>& out) {
  const std::size_t start = data.find(kPasteStart);
  if (start != std::string_view::npos) {
    Decode(filter_.Feed(data.substr(0, start)), out);
    // What the decoder holds was typed before the paste.
    Decode(filter_.Flush(), out);
    ForceKeys(out);
    inPaste_ = true;
    ReadPaste(data.substr(start + kPasteStart.size()), out);
    return;
  }
  const std::size_t held = MarkBegun(data, kPasteStart, 2);
  markHeld_ = std::string(data.substr(data.size() - held));
  Decode(filter_.Feed(data.substr(0, data.size() - held)), out);
  escEndedRead_ = held == 0 && filter_.holdingEscs();
}

void KeyDecoder::Quiet(std::vector<KeyEvent>& out) {
  if (inPaste_) {
    PasteBytes(std::exchange(endHeld_, {}));
    EndPaste(out);
    return;
  }
  std::string held = filter_.Feed(std::exchange(markHeld_, {}));
  held += filter_.Flush();
  Decode(held, out);
  ForceKeys(out);
  escEndedRead_ = false;
}

void KeyDecoder::End(std::vector<KeyEvent>& out) {
  if (inPaste_) Quiet(out);  // the paste ends
  Quiet(out);
}

// Hands bytes that passed the filter to the decoder and takes the keys they
// complete.
void KeyDecoder::Decode(const std::string& safe, std::vector<KeyEvent>& out) {
  std::size_t done = 0;
  while (done < safe.size()) {
    const std::size_t taken = termkey_push_bytes(keys_, safe.data() + done, safe.size() - done);
    if (taken == static_cast<std::size_t>(-1)) break;
    done += taken;
    TakeKeys(out);
    if (taken == 0) {
      // A full buffer that holds no whole key: take it as it stands.
      ForceKeys(out);
      if (termkey_get_buffer_remaining(keys_) == 0) break;
    }
  }
  TakeKeys(out);
}

void KeyDecoder::TakeKeys(std::vector<KeyEvent>& out) {
  TermKeyKey key;
  TermKeyResult result;
  while ((result = termkey_getkey(keys_, &key)) == TERMKEY_RES_KEY) Deliver(key, out);
  decoderWaiting_ = result == TERMKEY_RES_AGAIN;
}

void KeyDecoder::ForceKeys(std::vector<KeyEvent>& out) {
  TermKeyKey key;
  while (termkey_getkey_force(keys_, &key) == TERMKEY_RES_KEY) Deliver(key, out);
  decoderWaiting_ = false;
}

void KeyDecoder::Deliver(const TermKeyKey& key, std::vector<KeyEvent>& out) {
  bool refused = false;
  if (auto pc = PcKeyOf(key, &refused)) {
    out.push_back(KeyOf(*pc));
    return;
  }
  if (!refused) return;
  const std::string codes = lookAlikes_.CodesOf(static_cast<char32_t>(key.code.codepoint));
  if (codes.empty()) {
    out.push_back(KeyEvent{KeyEvent::Kind::kRefused, {}, {}, false});
    return;
  }
  for (char c : codes) out.push_back(KeyOf(Glyph(static_cast<std::uint8_t>(c))));
}

void KeyDecoder::ReadPaste(std::string_view bytes, std::vector<KeyEvent>& out) {
  std::string data = std::exchange(endHeld_, {});
  data += bytes;
  const std::size_t end = data.find(kPasteEnd);
  if (end == std::string::npos) {
    const std::size_t held = MarkBegun(data, kPasteEnd, 1);
    endHeld_ = data.substr(data.size() - held);
    PasteBytes(std::string_view(data).substr(0, data.size() - held));
    return;
  }
  PasteBytes(std::string_view(data).substr(0, end));
  EndPaste(out);
  const std::string rest = data.substr(end + kPasteEnd.size());
  if (!rest.empty()) Read(rest, out);
}

void KeyDecoder::PasteBytes(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (pasteChar_.begun()) {
      const Utf8Decoder::Step step = pasteChar_.Take(byte);
      if (step == Utf8Decoder::Step::kChar) PasteChar(pasteChar_.character());
      if (step != Utf8Decoder::Step::kCut) continue;
      pasteCut_ = true;  // a character cut short
    }
    const bool lineFeedOfCrLf = byte == '\n' && afterCr_;
    afterCr_ = byte == '\r';
    if (lineFeedOfCrLf) continue;
    if (byte == '\r' || byte == '\n' || byte == '\t') {
      PasteCode(' ');
    } else if (byte == 0) {
      pasteCut_ = true;
    } else if (byte < 32 || byte == 127) {
      PasteCode(byte);
    } else if (byte < 0x80 || !utf8_) {
      PasteChar(byte);
    } else if (pasteChar_.Take(byte) == Utf8Decoder::Step::kBad) {
      pasteCut_ = true;
    }
  }
}

void KeyDecoder::PasteChar(char32_t ch) {
  const std::string codes = lookAlikes_.CodesOf(ch);
  if (codes.empty()) pasteCut_ = true;
  for (char c : codes) PasteCode(static_cast<std::uint8_t>(c));
}

void KeyDecoder::PasteCode(std::uint8_t code) {
  if (paste_.size() >= kPasteKept) {
    pasteCut_ = true;
    return;
  }
  paste_.push_back(Glyph(code));
}

void KeyDecoder::EndPaste(std::vector<KeyEvent>& out) {
  if (pasteChar_.begun()) pasteCut_ = true;
  out.push_back(KeyEvent{KeyEvent::Kind::kPaste, {}, std::exchange(paste_, {}), pasteCut_});
  inPaste_ = false;
  pasteCut_ = false;
  afterCr_ = false;
  pasteChar_.Reset();
}

}  // namespace dov
