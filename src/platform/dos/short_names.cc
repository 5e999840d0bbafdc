// A host name is first read as UTF-8 and put into code page 437: a
// character with a code there takes it, any other character and every byte
// that is not valid UTF-8 becomes "_". Then letters are upper-cased (a to z,
// and the accented letters that have a capital in the code page), blanks are
// dropped, and every character that a DOS name cannot hold becomes "_": only
// A-Z, 0-9, the codes 128 to 255 and ! # $ % & ' ( ) - @ ^ _ { } ~ and the
// backquote stay (so no control code is ever left). A name that then fits
// 8.3 (one to eight characters, at most one dot, at most three after it) and
// is the only one of its folder with that form keeps it. Every other name
// becomes the first six characters of the part before its last dot (a dot in
// that part is "_"), "~", the smallest number from 1 up that makes it unique
// in the folder, and, when the name has a dot, "." and the first three
// characters after the last dot. From ~10 on the part before the "~" is
// shortened so that the whole still fits in eight characters.
//
// The numbers go to the names in the byte order of the host names, and every
// name of the folder takes part (hidden ones too), so a folder's short names
// do not depend on which of its names a listing shows.
//
// The names of a folder are made without a text object per name: each name
// is converted into a fixed DosName, the forms are counted in a table of
// fixed keys that each thread keeps from folder to folder, and only the
// names that need a "~" number are sorted and numbered (a folder whose
// names all keep their form needs neither).
#include "platform/dos/short_names.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "base/utf8.h"
#include "platform/pc/cp437.h"

namespace dov {

namespace {

constexpr char kReplacement = '_';

bool AllowedInDosName(std::uint8_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128) return true;
  static constexpr std::string_view kSigns = "!#$%&'()-@^_{}~`";
  return kSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

// A host name after the conversion: the start of the part before its last
// dot (a dot in that part is "_") and of the part after it, and whether the
// whole fits 8.3.
struct Converted {
  char base[8];
  char ext[3];
  std::uint8_t baseLength;  // at most 8: the first characters of the part
  std::uint8_t extLength;   // at most 3
  bool fits;
};

void AppendCp437(std::string_view hostName, std::string& out);

// What a code page 437 character becomes in a short name: its capital, "_"
// for one that a DOS name cannot hold, "." for the dot and 0 for a blank
// (dropped).
struct NameCodes {
  std::uint8_t code[256];
  NameCodes() {
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t c = DosUpper(static_cast<std::uint8_t>(i));
      code[i] = c == ' ' ? 0 : c == '.' || AllowedInDosName(c) ? c : kReplacement;
    }
  }
};

void Convert(std::string_view hostName, std::string& scratch, Converted& out) {
  static const NameCodes kCodes;
  // An ASCII name is the same in code page 437 and is converted as it is
  // read; any other is put into code page 437 first.
  char local[256];
  char* name = local;
  if (hostName.size() > sizeof local) {
    scratch.resize(hostName.size());
    name = scratch.data();
  }
  std::size_t length = 0;
  std::size_t dots = 0;
  std::size_t lastDot = std::string::npos;
  const auto take = [&](std::uint8_t c) {
    if (c == 0) return;  // a blank
    if (c == '.') {
      ++dots;
      lastDot = length;
    }
    name[length++] = static_cast<char>(c);
  };
  bool ascii = true;
  for (const char ch : hostName) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte >= 0x80) {
      ascii = false;
      break;
    }
    take(kCodes.code[byte]);
  }
  if (!ascii) {
    scratch.clear();
    AppendCp437(hostName, scratch);
    name = scratch.data();  // rewritten in place: never longer than it was
    length = dots = 0;
    lastDot = std::string::npos;
    for (std::size_t i = 0; i < scratch.size(); ++i)
      take(kCodes.code[static_cast<std::uint8_t>(scratch[i])]);
  }
  const bool hasDot = lastDot != std::string::npos;
  const std::size_t baseLength = hasDot ? lastDot : length;
  const std::size_t extLength = hasDot ? length - lastDot - 1 : 0;
  out.fits = dots <= 1 && baseLength > 0 && baseLength <= 8 && extLength <= 3;
  out.baseLength = static_cast<std::uint8_t>(std::min<std::size_t>(baseLength, 8));
  for (std::size_t i = 0; i < out.baseLength; ++i)
    out.base[i] = name[i] == '.' ? kReplacement : name[i];
  out.extLength = static_cast<std::uint8_t>(std::min<std::size_t>(extLength, 3));
  for (std::size_t i = 0; i < out.extLength; ++i) out.ext[i] = name[lastDot + 1 + i];
}

// A short name (or the stem and extension of a numbered one) as a key of
// 16 bytes: the base padded with blanks to 12 and the extension padded to 3
// (no part of a short name holds a blank).
struct Key {
  std::uint64_t word[2];
  bool operator==(const Key& other) const {
    return word[0] == other.word[0] && word[1] == other.word[1];
  }
};

Key KeyOf(std::string_view base, std::string_view ext) {
  char bytes[16];
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, base.data(), std::min<std::size_t>(base.size(), DosName::kBaseRoom));
  std::memcpy(bytes + DosName::kBaseRoom, ext.data(), std::min<std::size_t>(ext.size(), 3));
  Key key;
  std::memcpy(key.word, bytes, sizeof bytes);
  return key;
}

// Keys and a number for each, in an open-addressing table that a thread
// keeps from one folder to the next. A slot is 8 bytes: the number and a
// reference to its key (which the caller turns back into the key), so the
// table holds no copy of a key. It is sized once for a folder, for the most
// keys the folder can add: it never grows while its keys are in it.
class KeyTable {
 public:
  // Empty, with room for that many keys at most two thirds full.
  void Reset(std::size_t keys) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, keys + keys / 2));
    if (slots_.size() < wanted || slots_.size() > 4 * wanted + 4096) {
      slots_ = std::vector<Slot>(wanted);
    } else {
      std::fill_n(slots_.begin(), wanted, Slot{});
    }
    mask_ = wanted - 1;
    shift_ = 64 - std::countr_zero(wanted);
  }
  // The slot of a key, added with that reference and number when it is
  // new (references are below 2^31 - 1); keyOf(reference) gives back the
  // key of a slot's reference. The second is true when it was added.
  template <class KeyOf>
  std::pair<std::uint32_t, bool> Add(const Key& key, std::uint32_t reference, std::uint32_t number,
                                     const KeyOf& keyOf) {
    std::size_t i = SlotOf(key);
    while (slots_[i].reference != 0) {
      if (keyOf(slots_[i].reference - 1) == key) return {static_cast<std::uint32_t>(i), false};
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{reference + 1, number};
    return {static_cast<std::uint32_t>(i), true};
  }
  std::uint32_t& Number(std::uint32_t slot) { return slots_[slot].number; }
  // A key's first slot is asked of the memory ahead of its Add, or a slot
  // ahead of its Number: a big folder's table is far larger than the cache.
  void Prefetch(const Key& key) const { __builtin_prefetch(&slots_[SlotOf(key)]); }
  void Prefetch(std::uint32_t slot) const { __builtin_prefetch(&slots_[slot]); }

 private:
  struct Slot {
    std::uint32_t reference = 0;  // 0: free; otherwise the key's reference + 1
    std::uint32_t number = 0;
  };
  // The top bits of a product, which every bit of the key moves: names
  // that differ only in their last characters (the digits after a "~")
  // must not share a first slot.
  std::size_t SlotOf(const Key& key) const {
    const std::uint64_t h =
        (key.word[0] ^ (key.word[1] * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h >> shift_);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
};

// How many names ahead a slot is asked of the memory.
constexpr std::size_t kAhead = 16;

// A name to number and the bytes it is sorted by first.
struct SortKey {
  std::uint64_t key;
  std::uint32_t index;
};

// What one thread keeps from folder to folder.
struct Scratch {
  std::string name;
  std::vector<Converted> converted;
  std::vector<std::uint32_t> formSlot;  // the slot of each fitting name's form
  std::vector<std::uint8_t> done;
  std::vector<std::uint32_t> order;
  std::vector<SortKey> keys;
  // The forms of the names that fit, each with the number of names that
  // have it; and the names given: a key whose number is 1 is a short name
  // that has been given (a form that only one name has, or a "~" name).
  KeyTable names;
  KeyTable next;  // stem and extension: the smallest number that may be free
};

}  // namespace

std::string HostNameToCp437(std::string_view hostName) {
  std::string out;
  out.reserve(hostName.size());
  AppendCp437(hostName, out);
  return out;
}

namespace {

void AppendCp437(std::string_view hostName, std::string& out) {
  for (std::size_t at = 0; at < hostName.size();) {
    char32_t cp;
    const std::size_t length = DecodeUtf8(hostName.substr(at), cp);
    if (length == 0) {
      out.push_back(kReplacement);
      ++at;
      continue;
    }
    at += length;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (auto code = UnicodeToCp437(cp); code && *code >= 128) {
      out.push_back(static_cast<char>(*code));
    } else {
      out.push_back(kReplacement);
    }
  }
}

}  // namespace

std::string Cp437ToHostName(std::string_view dosName) {
  std::string out;
  out.reserve(dosName.size());
  for (char ch : dosName) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 128)
      out.push_back(ch);
    else
      AppendUtf8(out, Cp437ToUnicode(c));
  }
  return out;
}

std::uint8_t DosUpper(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 0x81:
      return 0x9A;  // u with diaeresis
    case 0x82:
      return 0x90;  // e acute
    case 0x84:
      return 0x8E;  // a with diaeresis
    case 0x86:
      return 0x8F;  // a with ring
    case 0x87:
      return 0x80;  // c cedilla
    case 0x91:
      return 0x92;  // ae
    case 0x94:
      return 0x99;  // o with diaeresis
    case 0xA4:
      return 0xA5;  // n with tilde
    default:
      return c;
  }
}

std::string DosUpper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(DosUpper(static_cast<std::uint8_t>(ch)));
  return out;
}

std::vector<DosName> MakeShortNames(const std::vector<std::string>& hostNames) {
  std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
  std::vector<DosName> names(hostNames.size());
  MakeDosNames(views, names.data());
  return names;
}

namespace {

Scratch& ThisThreadsScratch() {
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

void ForgetDosNameScratch() { ThisThreadsScratch() = Scratch{}; }

void MakeDosNames(std::span<const std::string_view> hostNames, DosName* out) {
  Scratch& scratch = ThisThreadsScratch();
  const std::size_t n = hostNames.size();
  if (n > 0x7FFFFFFEu / 2) throw std::bad_alloc();  // the references are 31 bits
  std::vector<Converted>& converted = scratch.converted;
  converted.resize(n);
  std::size_t fitting = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Convert(hostNames[i], scratch.name, converted[i]);
    fitting += converted[i].fits;
  }

  // The names table holds the forms of the names that fit (reference i),
  // then the "~" names given (reference n + i: the short name out[i]): at
  // most the fitting names and one for each other name.
  const auto formOf = [&](std::uint32_t i) {
    const Converted& c = converted[i];
    return KeyOf({c.base, c.baseLength}, {c.ext, c.extLength});
  };
  const auto nameKey = [&](std::uint32_t reference) {
    return reference < n ? formOf(reference)
                         : KeyOf(out[reference - n].Base(), out[reference - n].Ext());
  };
  // A form that fits is kept only when no other name of the folder has it.
  scratch.names.Reset(fitting + n);
  scratch.formSlot.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && converted[i + kAhead].fits)
      scratch.names.Prefetch(formOf(static_cast<std::uint32_t>(i + kAhead)));
    if (!converted[i].fits) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const std::uint32_t slot = scratch.names.Add(formOf(index), index, 0, nameKey).first;
    ++scratch.names.Number(slot);
    scratch.formSlot[i] = slot;
  }
  std::vector<std::uint8_t>& done = scratch.done;
  done.assign(n, 0);
  std::size_t left = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n && converted[i + kAhead].fits)
      scratch.names.Prefetch(scratch.formSlot[i + kAhead]);
    const Converted& c = converted[i];
    DosName& name = out[i];
    if (c.fits && scratch.names.Number(scratch.formSlot[i]) == 1) {
      std::memcpy(name.base, c.base, c.baseLength);
      name.baseLength = c.baseLength;
      std::memcpy(name.ext, c.ext, c.extLength);
      name.extLength = c.extLength;
      done[i] = 1;
    } else {
      ++left;
    }
  }
  if (left == 0) return;

  // The numbers go to the names in the byte order of the host names:
  // sorted by the eight bytes after the start that all of them share (a
  // name that ends there padded with NULs, which no name holds), and by the
  // whole name where those are the same.
  std::vector<std::uint32_t>& order = scratch.order;
  order.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (!done[i]) order.push_back(static_cast<std::uint32_t>(i));
  const std::string_view first = hostNames[order.front()];
  std::size_t shared = first.size();
  for (const std::uint32_t i : order) {
    const std::string_view name = hostNames[i].substr(0, shared);
    shared = static_cast<std::size_t>(std::mismatch(name.begin(), name.end(), first.begin()).first -
                                      name.begin());
  }
  std::vector<SortKey>& keys = scratch.keys;
  keys.clear();
  for (const std::uint32_t i : order) {
    const std::string_view rest = hostNames[i].substr(shared);
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b)
      key = key << 8 | (b < rest.size() ? static_cast<std::uint8_t>(rest[b]) : 0u);
    keys.push_back({key, i});
  }
  std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
    return a.key != b.key ? a.key < b.key : hostNames[a.index] < hostNames[b.index];
  });
  for (std::size_t k = 0; k < keys.size(); ++k) order[k] = keys[k].index;

  // The smallest free number of a stem only grows, as names are only added.
  const auto stemOf = [&](std::uint32_t i) {
    const Converted& c = converted[i];
    return KeyOf({c.base, std::min<std::size_t>(c.baseLength, 6)}, {c.ext, c.extLength});
  };
  scratch.next.Reset(left);
  for (const std::uint32_t i : order) {
    const Converted& c = converted[i];
    const std::string_view stem(c.base, std::min<std::size_t>(c.baseLength, 6));
    const std::string_view ext(c.ext, c.extLength);
    std::uint32_t& number = scratch.next.Number(scratch.next.Add(stemOf(i), i, 1, stemOf).first);
    DosName& name = out[i];
    for (;; ++number) {
      char digits[16];
      int length = 0;
      for (std::uint32_t v = number; v > 0 || length == 0; v /= 10)
        digits[length++] = static_cast<char>('0' + v % 10);
      std::reverse(digits, digits + length);
      const std::size_t room = length >= 7 ? 0 : 7 - static_cast<std::size_t>(length);
      const std::size_t kept = std::min(stem.size(), room);
      std::memcpy(name.base, stem.data(), kept);
      name.base[kept] = '~';
      std::memcpy(name.base + kept + 1, digits, static_cast<std::size_t>(length));
      name.baseLength = static_cast<std::uint8_t>(kept + 1 + static_cast<std::size_t>(length));
      std::memcpy(name.ext, ext.data(), ext.size());
      name.extLength = c.extLength;
      // Free unless it has been given: a form that several names share was
      // given to none of them. A name added here stays out[i] from now on.
      auto [slot, added] = scratch.names.Add(KeyOf(name.Base(), name.Ext()),
                                             static_cast<std::uint32_t>(n + i), 1, nameKey);
      std::uint32_t& given = scratch.names.Number(slot);
      if (added || given != 1) {
        given = 1;
        break;
      }
    }
    ++number;
  }
}

}  // namespace dov
