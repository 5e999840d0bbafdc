// The listing reader and the listing parser on arbitrary bytes: the bytes
// are written as sdir.txt in the root of a temporary drive, read into the
// listing table and cut into entries.
//
// Checked for every input:
//  - lastSlot is 1 + the number of CR and LF bytes, and every slot holds
//    exactly the bytes between two line ends (26, 0 and tabs included);
//  - sdir.txt is gone afterwards, and the parse leaves the listing freed;
//  - entryCount - 1 is at most the number of visited slots (7, 9, ... up to
//    lastSlot - 7), no entry text begins with ".", every entry is what the
//    rules make of its slot, and no entry past the last one holds text;
//  - the progress position stays within the bar.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "support/test_pc.h"

namespace {

[[noreturn]] void Fail(const char* what, long long at) {
  std::fprintf(stderr, "listing: %s (%lld)\n", what, at);
  std::abort();
}

// The entry text of a visited slot, or nullopt-like "dropped" flag.
struct Made {
  std::string text;
  bool dropped = false;
};

Made EntryOf(const std::string& slot) {
  Made made;
  if (slot.size() >= 24 && slot[23] >= '0' && slot[23] <= '9') {
    made.text = slot.substr(0, 23);
  } else {
    std::size_t i = 0;
    while (i < slot.size() && slot[i] == ' ') ++i;
    std::string trimmed = slot.substr(i);
    std::size_t p = trimmed.find("USERS");
    if (p == std::string::npos) {
      made.text = trimmed;
    } else {
      made.text = p + 6 < trimmed.size() ? trimmed.substr(p + 6) : std::string();
      made.text += '\\';
    }
  }
  made.dropped = !made.text.empty() && made.text[0] == '.';
  return made;
}

dov::testing::TestPc& ThePc() {
  static dov::testing::TestPc pc;
  return pc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dov::testing::TestPc& pc = ThePc();
  pc.tables = dov::ProgramState{};
  pc.tables.progress.progressPosition = 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pc.WriteFile("sdir.txt", bytes);

  // The pieces between line ends, slot 1 first.
  std::vector<std::string> pieces(1);
  for (char c : bytes) {
    if (c == '\r' || c == '\n')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  const long long lastSlot = static_cast<long long>(pieces.size());  // 1 + line ends

  const dov::ProgramState& state = pc.tables;
  try {
    dov::ReadListing(pc.files, pc.tables.listing, pc.program);
  } catch (const dov::DosError& error) {
    // A slot of more than 32767 bytes is out of string space; nothing else
    // may fail on a readable file.
    bool hugeSlot = false;
    for (const std::string& piece : pieces) hugeSlot = hugeSlot || piece.size() > dov::kMaxText;
    if (error.number() != 14 || !hugeSlot) Fail("an error while reading", error.number());
    return 0;
  }
  if (pc.Exists("sdir.txt")) Fail("sdir.txt was not deleted", 0);

  if (state.listing.lastSlot != lastSlot)
    Fail("lastSlot is not 1 + the line ends", state.listing.lastSlot);
  if (state.listing.slots.at(0).size() != 0) Fail("slot 0 holds text", 0);
  for (long long n = 1; n <= lastSlot; ++n)
    if (state.listing.slots.at(n) != pieces[n - 1]) Fail("a slot is not the piece of the file", n);
  if (!state.listing.slots.at(lastSlot + 1).empty())
    Fail("a slot past lastSlot holds text", lastSlot + 1);

  try {
    dov::ParseListing(pc.tables.listing, pc.tables.entries, pc.program);
  } catch (const dov::DosError& error) {
    Fail("an error while parsing", error.number());
  }
  if (pc.tables.listing.slots.size() != 0) Fail("the listing is not freed", 0);

  long long visited = 0;
  long long entry = 1;
  for (long long slot = 7; slot <= lastSlot - 7; slot += 2) {
    ++visited;
    Made made = EntryOf(pieces[slot - 1]);
    if (made.dropped) continue;
    if (state.entries.entryText.at(entry) != made.text)
      Fail("an entry is not what its slot makes", entry);
    ++entry;
  }
  const long long entryCount = state.entries.entryCount;
  if (entryCount < 1 || entryCount - 1 > visited)
    Fail("more entries than visited slots", entryCount);
  if (entryCount != entry) Fail("entryCount is not one more than the entries", entryCount);
  for (long long n = 1; n < entryCount; ++n) {
    const std::string_view text = state.entries.entryText.at(n);
    if (!text.empty() && text[0] == '.') Fail("an entry begins with a dot", n);
  }
  for (long long n = entryCount; n < static_cast<long long>(state.entries.entryText.size()); ++n)
    if (!state.entries.entryText.at(n).empty()) Fail("an entry past entryCount holds text", n);
  if (state.progress.progressPosition < 1 || state.progress.progressPosition > 70)
    Fail("progress off the bar", state.progress.progressPosition);
  return 0;
}
