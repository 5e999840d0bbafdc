#include "index/listing_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/traps.h"
#include "support/test_pc.h"

namespace dov {
namespace {

using testing::TestPc;

struct ReaderPc : TestPc {
  ReaderPc() { program.state.progress.progressPosition = 1; }
  std::int64_t Steps() const { return program.state.progress.progressPosition - 1; }
};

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
    ReadListing(pc.files, pc.program.state.listing, pc.program);
    const ListingTable& listing = pc.program.state.listing;
    EXPECT_EQ(listing.lastSlot, c.lastSlot) << c.name;
    for (std::int64_t n = 0; n <= c.lastSlot + 1; ++n) {
      auto it = c.slots.find(n);
      EXPECT_EQ(listing.slots.at(n), it == c.slots.end() ? "" : it->second) << c.name << " " << n;
    }
    EXPECT_EQ(pc.Steps(), c.steps) << c.name;
    EXPECT_FALSE(pc.Exists("sdir.txt")) << c.name;
    EXPECT_FALSE(pc.files.IsOpen()) << c.name;
  }
}

TEST(ReadListing, PaintsAfterExactlyTheBoundaryBytes) {
  // 45 bytes: the boundaries are bytes 1, 3, 4, 6, 7, 9, ... A line end at
  // byte 7 (share 5) stops the painting after the first four.
  std::string bytes(45, 'a');
  bytes[6] = '\n';  // byte 7, the boundary of share 5 (floor(5 * 1.5))
  ReaderPc pc;
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.program.state.listing, pc.program);
  EXPECT_EQ(pc.Steps(), 4);  // after bytes 1, 3, 4 and 6
}

TEST(ReadListing, AMissingListingIsCreatedReadAsEmptyAndDeleted) {
  ReaderPc pc;
  ReadListing(pc.files, pc.program.state.listing, pc.program);
  EXPECT_EQ(pc.program.state.listing.lastSlot, 1);
  EXPECT_FALSE(pc.Exists("sdir.txt"));
}

TEST(ReadListing, AListingOverTheTableCapacityGrowsTheTable) {
  ReaderPc pc;
  std::string bytes;
  for (int n = 1; n <= 2000; ++n) bytes += "line " + std::to_string(n) + "\r\n";
  bytes += "tail";
  pc.WriteFile("sdir.txt", bytes);
  ReadListing(pc.files, pc.program.state.listing, pc.program);
  const ListingTable& listing = pc.program.state.listing;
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
  ReadListing(fits.files, fits.program.state.listing, fits.program);
  EXPECT_EQ(fits.program.state.listing.slots.at(1).size(), 32767u);

  ReaderPc over;
  over.WriteFile("sdir.txt", std::string(32768, 'a'));
  try {
    ReadListing(over.files, over.program.state.listing, over.program);
    ADD_FAILURE() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number(), err::kOutOfStringSpace);
  }
  over.files.Close();
  EXPECT_TRUE(over.Exists("sdir.txt"));
}

TEST(ReadListing, F10InsideTheReadLeavesTheListingBehind) {
  ReaderPc pc;
  const std::string bytes = "first\r\nsecond\r\nthird\r\n";
  pc.WriteFile("sdir.txt", bytes);
  pc.console.TrapFunctionKey(TrapKey::kF10, [&] { HandleExitKey(pc.program); });
  pc.keyboard.AtBoundary(12, Extended(scan::kF10));
  EXPECT_THROW(ReadListing(pc.files, pc.program.state.listing, pc.program), RunEnded);
  EXPECT_EQ(pc.ReadFile("sdir.txt"), bytes);
  EXPECT_FALSE(pc.files.IsOpen());
  EXPECT_EQ(pc.program.state.listing.slots.at(3), "");  // stopped on the first line
  EXPECT_EQ(pc.program.state.listing.lastSlot, 0);
}

}  // namespace
}  // namespace dov
