#include "platform/host/csi_filter.h"

namespace dov {

namespace {
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCsi8 = 0x9B;
// Longer than any key's sequence.
constexpr std::size_t kLongestSequence = 32;
constexpr int kMostEscs = 8;
// Digits of one parameter: key codes stay below 100000.
constexpr int kLongestParameter = 5;
// Parameters of one sequence: keys send at most three.
constexpr int kMostParameters = 4;
}  // namespace

std::string CsiFilter::Feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) Take(static_cast<unsigned char>(c), out);
  return out;
}

std::string CsiFilter::Flush() {
  std::string out;
  if (state_ == State::kEsc) {
    out.assign(static_cast<std::size_t>(escs_), static_cast<char>(kEsc));
  } else if ((state_ == State::kCsi || state_ == State::kLinuxKey) && !dangerous_) {
    // An unfinished sequence goes on as it stands; the decoder's own
    // timeout makes of it what it can.
    out.assign(static_cast<std::size_t>(escs_), static_cast<char>(kEsc));
    out += '[';
    out += params_;
    if (state_ == State::kLinuxKey) out += '[';
  }
  Reset();
  return out;
}

void CsiFilter::Reset() {
  state_ = State::kText;
  escs_ = 0;
  params_.clear();
  dangerous_ = false;
  digits_ = 0;
  separators_ = 0;
}

void CsiFilter::Emit(std::string& out, unsigned char final) {
  if (!dangerous_) {
    out.append(static_cast<std::size_t>(escs_), static_cast<char>(kEsc));
    out += '[';
    out += params_;
    if (state_ == State::kLinuxKey) out += '[';
    out += static_cast<char>(final);
  }
  Reset();
}

void CsiFilter::Take(unsigned char byte, std::string& out) {
  switch (state_) {
    case State::kText:
      TakeText(byte, out);
      return;
    case State::kEsc:
      // Escs in a row stay with what follows them (Esc Esc [ A is Alt-Up):
      // a dropped sequence takes its Escs with it, so that no Esc is left to
      // join later bytes into a sequence of its own.
      if (byte == kEsc) {
        if (++escs_ > kMostEscs) Reset();
        return;
      }
      if (byte == '[' || byte == kCsi8) {
        if (byte == kCsi8) ++escs_;  // Esc, then the CSI's own Esc [
        state_ = State::kCsi;
        return;
      }
      // Esc with a C1 control is no key: both are dropped (an Esc left
      // alone would join the next bytes).
      if (byte >= 0x80 && byte <= 0x9F) {
        Reset();
        return;
      }
      // Esc and whatever follows (an Alt key, SS3 function keys) go on as
      // they are.
      out.append(static_cast<std::size_t>(escs_), static_cast<char>(kEsc));
      Reset();
      TakeText(byte, out);
      return;
    case State::kCsi:
      TakeCsi(byte, out);
      return;
    case State::kLinuxKey:
      // Esc [ [ A to Esc [ [ E: the function keys of the Linux console.
      if (!(byte >= 'A' && byte <= 'E')) dangerous_ = true;
      if (byte >= 0x40 && byte <= 0x7F) {
        Emit(out, byte);
      } else {
        state_ = State::kCsi;
        TakeCsi(byte, out);
      }
      return;
  }
}

void CsiFilter::TakeText(unsigned char byte, std::string& out) {
  if (character_.begun() && character_.Take(byte) != Utf8Decoder::Step::kCut) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  if (byte == kEsc) {
    state_ = State::kEsc;
    escs_ = 1;
    return;
  }
  if (byte == kCsi8) {
    state_ = State::kCsi;
    escs_ = 1;  // it goes on as Esc [
    return;
  }
  if (byte >= 0x80 && byte <= 0x9F) return;  // a C1 control: no key
  if (utf8_) character_.Take(byte);          // a lead byte begins a character
  out.push_back(static_cast<char>(byte));
}

void CsiFilter::TakeCsi(unsigned char byte, std::string& out) {
  if (byte >= 0x40 && byte <= 0x7F) {  // the final byte, as the decoder reads it
    if (byte == '[' && params_.empty() && !dangerous_) {
      state_ = State::kLinuxKey;
      return;
    }
    // A key by its code (Esc [ code u) without the code: the decoder
    // would read a code that was never sent.
    if (byte == 'u' && (params_.empty() || params_[0] < '0' || params_[0] > '9')) {
      dangerous_ = true;
    }
    Emit(out, byte);
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (++digits_ > kLongestParameter) dangerous_ = true;
  } else if (byte == ':' || byte == ';') {
    digits_ = 0;
    if (++separators_ >= kMostParameters) dangerous_ = true;
  } else {
    dangerous_ = true;  // intermediates, private markers, controls, C1, ...
  }
  if (params_.size() < kLongestSequence) {
    params_.push_back(static_cast<char>(byte));
  } else {
    dangerous_ = true;
  }
}

}  // namespace dov
