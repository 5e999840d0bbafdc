#include "index/listing_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/phase_rig.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::PhaseRig;
using testing::TestPc;

using ReaderPc = PhaseRig;

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

struct ByteCase {
  const char* name;
  std::string bytes;
  std::map<std::int64_t, std::string> slots;  // every other slot is empty
  std::int64_t lastSlot;
  std::int64_t steps;
};

TEST(ReadListing, CutsAtEveryLineEndByteAndPaintsItsShares) {
  const std::string high = Bytes({0, 9, 128, 200, 255, 26, 7});
  const ByteCase cases[] = {
      {"crlf", "AB\r\n\r\nC\r\n", {{1, "AB"}, {5, "C"}}, 7, 0},
      {"lf alone", "A\nB\nC", {{1, "A"}, {2, "B"}, {3, "C"}}, 3, 0},
      {"cr alone", "A\rB\rC\r", {{1, "A"}, {2, "B"}, {3, "C"}}, 4, 0},
      {"26 after the last line end", "X\r\n" + Bytes({26}), {{1, "X"}, {3, Bytes({26})}}, 3, 0},
      {"other bytes are text", high + "\r\n" + high, {{1, high}, {3, high}}, 3, 0},
      {"empty", "", {}, 1, 0},
      {"300 bytes, no line end", std::string(300, 'a'), {{1, std::string(300, 'a')}}, 1, 30},
      {"boundary on a LF",
       "AB\r\n" + std::string(56, 'x'),
       {{1, "AB"}, {3, std::string(56, 'x')}},
       3,
       1},
      {"45 bytes", std::string(45, 'a'), {{1, std::string(45, 'a')}}, 1, 30},
      {"29 bytes", std::string(29, 'a'), {{1, std::string(29, 'a')}}, 1, 0},
      {"30 bytes", std::string(30, 'a'), {{1, std::string(30, 'a')}}, 1, 30},
      {"ends with CR LF", std::string(58, 'a') + "\r\n", {{1, std::string(58, 'a')}}, 3, 29},
  };
  for (const ByteCase& c : cases) {
    ReaderPc pc;
    pc.WriteFile("sdir.txt", c.bytes);
    ReadListing(pc.files, pc.tables.listing, pc.steps);
    const ListingTable& listing = pc.tables.listing;
    EXPECT_EQ(listing.lastSlot, c.lastSlot) << c.name;
    for (std::int64_t n = 0; n <= c.lastSlot + 1; ++n) {
      auto it = c.slots.find(n);
      EXPECT_EQ(listing.slots.at(n), it == c.slots.end() ? "" : it->second) << c.name << " " << n;
    }
    EXPECT_EQ(pc.Steps(), c.steps) << c.name;
    EXPECT_FALSE(pc.Exists("sdir.txt")) << c.name;
    EXPECT_EQ(pc.OpenFiles(), 0) << c.name;
  }
}

TEST(ReadListing, PaintsAfterExactlyTheBoundaryBytes) {
  // 45 bytes: the boundaries are bytes 1, 3, 4, 6, 7, 9, ... A line end at
  // byte 7 (share 5) stops the painting after the first four.
  std::string bytes(45, 'a');
  bytes[6] = '\n';  // byte 7, the boundary of share 5 (floor(5 * 1.5))
  ReaderPc pc;
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.tables.listing, pc.steps);
  EXPECT_EQ(pc.Steps(), 4);  // after bytes 1, 3, 4 and 6
}

TEST(ReadListing, AMissingListingIsCreatedReadAsEmptyAndDeleted) {
  ReaderPc pc;
  ReadListing(pc.files, pc.tables.listing, pc.steps);
  EXPECT_EQ(pc.tables.listing.lastSlot, 1);
  EXPECT_FALSE(pc.Exists("sdir.txt"));
}

TEST(ReadListing, AListingOverTheTableCapacityGrowsTheTable) {
  ReaderPc pc;
  std::string bytes;
  for (int n = 1; n <= 2000; ++n) bytes += "line " + std::to_string(n) + "\r\n";
  bytes += "tail";
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.tables.listing, pc.steps);
  const ListingTable& listing = pc.tables.listing;
  EXPECT_EQ(listing.lastSlot, 4001);
  for (int n : {1, 500, 501, 1999, 2000})
    EXPECT_EQ(listing.slots.at(2 * n - 1), "line " + std::to_string(n));
  EXPECT_EQ(listing.slots.at(1000), "");
  EXPECT_EQ(listing.slots.at(3998), "");
  EXPECT_EQ(listing.slots.at(4001), "tail");
}

TEST(ReadListing, ASlotLongerThanTheLongestTextIsOutOfStringSpace) {
  ReaderPc fits;
  fits.WriteFile("sdir.txt", std::string(32767, 'a') + "\r\n");
  ReadListing(fits.files, fits.tables.listing, fits.steps);
  EXPECT_EQ(fits.tables.listing.slots.at(1).size(), 32767u);

  ReaderPc over;
  over.WriteFile("sdir.txt", std::string(32768, 'a'));
  try {
    ReadListing(over.files, over.tables.listing, over.steps);
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kOutOfStringSpace);
  }
  over.files.Close();
  EXPECT_TRUE(over.Exists("sdir.txt"));

  // A slot too long between two others, ended by its line end.
  for (const std::string& listing :
       {"x\r\n" + std::string(32768, 'a') + "\r\nrest",
        std::string(100, 'b') + "\n" + std::string(40000, 'a') + "\n" + std::string(70, 'c')}) {
    ReaderPc pc;
    pc.WriteFile("sdir.txt", listing);
    try {
      ReadListing(pc.files, pc.tables.listing, pc.steps);
      ADD_FAILURE() << "no error";
    } catch (const DosError& error) {
      EXPECT_EQ(error.number(), err::kOutOfStringSpace);
    }
    pc.files.Close();
  }
}

TEST(ReadListing, F10InsideTheReadLeavesTheListingBehind) {
  TestPc pc;
  const std::string bytes = "first\r\nsecond\r\nthird\r\n";
  pc.WriteFile("sdir.txt", bytes);
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { pc.program.HandleExitKey(); });
  pc.keyboard.AtBoundary(12, Extended(scan::kF10));
  EXPECT_THROW(ReadListing(pc.files, pc.tables.listing, pc.program), RunEnded);
  EXPECT_EQ(pc.ReadFile("sdir.txt"), bytes);
  EXPECT_EQ(pc.OpenFiles(), 0);
  EXPECT_EQ(pc.tables.listing.slots.at(3), "");  // stopped on the first line
  EXPECT_EQ(pc.tables.listing.lastSlot, 0);
}

}  // namespace
}  // namespace dov

namespace dov {
namespace {

// The same listing read twice: once with nothing pending (the reader takes
// the bytes between progress boundaries as stretches) and once with every
// boundary watched (the step boundary's slow path on, so every byte is taken
// on its own). Both must give the same slots and paint the same steps.
TEST(ReadListing, StretchesGiveWhatByteByByteGives) {
  std::mt19937 random(15);
  for (int round = 0; round < 30; ++round) {
    std::string bytes;
    const std::size_t size = random() % 3000;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned pick = random() % 12;
      bytes.push_back(pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>(random() % 256));
    }
    ReaderPc plain, watched;
    plain.WriteFile("sdir.txt", bytes);
    watched.WriteFile("sdir.txt", bytes);
    watched.steps.WatchBoundaries(true);
    ReadListing(plain.files, plain.tables.listing, plain.steps);
    ReadListing(watched.files, watched.tables.listing, watched.steps);
    ASSERT_GT(watched.steps.boundaries, static_cast<std::int64_t>(2 * size)) << round;
    const ListingTable& a = plain.tables.listing;
    const ListingTable& b = watched.tables.listing;
    ASSERT_EQ(a.lastSlot, b.lastSlot) << round;
    for (std::int64_t n = 0; n <= a.lastSlot + 1; ++n) ASSERT_EQ(a.slots.at(n), b.slots.at(n));
    ASSERT_EQ(plain.Steps(), watched.Steps()) << round;
  }
}

// The memory the listing was held in while it was written is the one the
// file is read into and the slots keep, the file's bytes read into it as the
// file has them; where the file is longer, it grows.
TEST(ReadListing, ReadsTheFileIntoTheMemoryTheListingWasHeldIn) {
  for (const std::size_t heldSize : {std::size_t{4} << 20, std::size_t{1000}}) {
    SCOPED_TRACE(heldSize);
    std::string bytes;
    for (int n = 0; bytes.size() < (2u << 20); ++n) bytes += "line " + std::to_string(n) + "\r\n";
    ReaderPc pc;
    pc.WriteFile("sdir.txt", bytes);
    PodArray<char>& held = pc.tables.listing.written;
    held.resize(heldSize);  // bytes that are not the file's
    const char* const room = held.data();
    ReadListing(pc.files, pc.tables.listing, pc.steps);
    ListingTable& listing = pc.tables.listing;
    EXPECT_TRUE(listing.written.empty());
    PodArray<char>& read = listing.slots.bytes();
    if (heldSize >= bytes.size()) {
      EXPECT_EQ(read.data(), room);
    }
    EXPECT_EQ(std::string_view(read.data(), read.size()), bytes);
    EXPECT_EQ(listing.slots.at(1), "line 0");
    EXPECT_EQ(listing.lastSlot, 1 + 2 * std::count(bytes.begin(), bytes.end(), '\n'));
    EXPECT_FALSE(pc.Exists("sdir.txt"));
  }
}

// A listing of several blocks of the file: lines that cross from one block
// to the next, and a line end as the last byte of a block.
TEST(ReadListing, LinesAcrossTheFileBlocksStayWhole) {
  std::string bytes;
  std::vector<std::string> lines;
  for (int n = 0; bytes.size() < (3u << 20); ++n) {
    lines.push_back("line " + std::to_string(n) +
                    std::string(static_cast<std::size_t>(n % 97), 'x'));
    bytes += lines.back() + "\r\n";
  }
  bytes.resize((3u << 20) - 1);  // the last line cut short
  bytes += "\r";                 // and ended by a CR as the last byte of the third block
  ReaderPc pc;
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.tables.listing, pc.steps);
  const ListingTable& listing = pc.tables.listing;
  std::vector<std::string> pieces(1);
  for (char c : bytes) {
    if (c == '\r' || c == '\n')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  ASSERT_EQ(listing.lastSlot, static_cast<std::int64_t>(pieces.size()));
  for (std::size_t n = 1; n <= pieces.size(); ++n)
    ASSERT_EQ(listing.slots.at(static_cast<std::int64_t>(n)), pieces[n - 1]) << n;
  // Shares are painted until the first boundary that falls on a line end.
  std::int64_t steps = 0;
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (std::int64_t share = 1; share <= 30; ++share) {
    const char at = bytes[static_cast<std::size_t>(share * size / 30 - 1)];
    if (at == '\r' || at == '\n') break;
    ++steps;
  }
  EXPECT_EQ(pc.Steps(), steps);
}

}  // namespace
}  // namespace dov
