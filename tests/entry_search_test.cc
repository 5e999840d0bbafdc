#include "browser/entry_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace dov {
namespace {

struct FoldingCase {
  const char* name;
  std::string wanted;
  std::string text;
  bool holds;
};

class Folding : public ::testing::TestWithParam<FoldingCase> {};

TEST_P(Folding, LettersMatchInEitherCase) {
  const FoldingCase& c = GetParam();
  EXPECT_EQ(TextMatcher(c.wanted).In(c.text), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Folding,
    ::testing::Values(FoldingCase{"SameCase", "TXT", "NOTES    TXT", true},
                      FoldingCase{"LowerFindsUpper", "notes", "NOTES    TXT", true},
                      FoldingCase{"UpperFindsLower", "MAIL",
                                  "Directory of C:\\kestrum\\users\\anna\\Mail", true},
                      FoldingCase{"MixedCase", "rEpOrT", "REPORT~1 DOC", true},
                      // Code page 437's own pairs: a and A with diaeresis (132, 142), e
                      // acute (130, 144), n with tilde (164, 165), ae (145, 146).
                      FoldingCase{"UmlautPair", "\x84rger", "\x8ERGER   TXT", true},
                      FoldingCase{"UmlautPairBack", "\x8E", "b\x84r", true},
                      FoldingCase{"EAcutePair", "caf\x82", "CAF\x90     TXT", true},
                      FoldingCase{"NTildePair", "\xA4", "ESPA\xA5", true},
                      FoldingCase{"AePair", "\x91", "\x92GIR", true},
                      // A letter without a capital of its own in the code page stays itself:
                      // a circumflex is neither A nor a.
                      FoldingCase{"CircumflexIsNotA", "\x83", "ANNA", false},
                      FoldingCase{"AIsNotCircumflex", "a", "\x83", false},
                      // Only letters fold: [ and { are other characters.
                      FoldingCase{"BracketsDoNotFold", "[", "{x}", false},
                      FoldingCase{"AtIsNotBacktick", "@", "`", false},
                      FoldingCase{"SharpSIsNotSs", "ss", "\xE1", false},
                      FoldingCase{"Blanks", "  ", "A  B", true},
                      FoldingCase{"LongerThanTheText", "NOTES TXT!", "NOTES", false},
                      FoldingCase{"WholeText", "notes", "NOTES", true},
                      FoldingCase{"EmptyText", "a", "", false},
                      FoldingCase{"EmptyWantedIsInAnyText", "", "x", true},
                      FoldingCase{"AtTheEndPastSixteen", "end", "0123456789abcdefghijEND", true},
                      FoldingCase{"AcrossSixteen", "fgh", "0123456789abcdeFGHij", true},
                      FoldingCase{"FirstCharacterOnlyAtTheEnd", "xy", "0123456789abcdefx", false},
                      FoldingCase{"HighCodes", "\xDB\xFF", "ab\xDB\xFF", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Against a plain fold-and-compare at every place, on texts of every length
// around the 16-byte steps, made of few characters so that near matches are
// many.
TEST(Folding, AgreesWithAPlainSearch) {
  std::mt19937 random(7);
  const std::string alphabet = "aAbB\x84\x8E \x83";
  auto pick = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  auto plain = [](const std::string& wanted, const std::string& text) {
    if (wanted.size() > text.size()) return false;
    for (std::size_t at = 0; at + wanted.size() <= text.size(); ++at) {
      bool same = true;
      for (std::size_t i = 0; i < wanted.size() && same; ++i)
        same = FoldCase(static_cast<unsigned char>(wanted[i])) ==
               FoldCase(static_cast<unsigned char>(text[at + i]));
      if (same) return true;
    }
    return false;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string wanted = pick(1 + random() % 4);
    const std::string text = pick(random() % 50);
    ASSERT_EQ(TextMatcher(wanted).In(text), plain(wanted, text))
        << "wanted \"" << wanted << "\" in \"" << text << "\"";
  }
}

// Entries 1 to 9: texts "ENTRY1".."ENTRY9"; entry 3 holds "apple", entry 7
// "APPLE PIE"; entry 5 is described "an apple a day".
EntryTable Fruit() {
  EntryTable entries;
  for (int k = 1; k <= 9; ++k) entries.entryText.slot(k) = "ENTRY" + std::to_string(k);
  entries.entryText.slot(3) = "apple";
  entries.entryText.slot(7) = "APPLE PIE";
  entries.description.slot(5) = "  an apple a day";
  entries.description.slot(8) = "  plain";
  entries.entryCount = 10;
  return entries;
}

struct FindCase {
  const char* name;
  std::int64_t selected;
  std::string wanted;
  std::int64_t found;
};

class FindOrder : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOrder, StartsAfterTheBarAndGoesRound) {
  const FindCase& c = GetParam();
  const EntryTable entries = Fruit();
  EXPECT_EQ(FindEntry(entries, c.selected, c.wanted), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindOrder,
                         ::testing::Values(FindCase{"NextAfterTheBar", 1, "apple", 3},
                                           FindCase{"ByDescription", 3, "apple", 5},
                                           FindCase{"TextAfterADescription", 5, "apple", 7},
                                           FindCase{"WrapsToTheFirst", 7, "apple", 3},
                                           FindCase{"WrapsFromTheLast", 9, "apple", 3},
                                           FindCase{"EndsAtTheBarItself", 3, "pie", 7},
                                           FindCase{"TheBarsOwnEntryLast", 7, "pie", 7},
                                           FindCase{"OnlyDescribed", 9, "PLAIN", 8},
                                           FindCase{"BarPastTheLastEntry", 30, "apple", 3},
                                           FindCase{"BarOnEntryCount", 10, "ENTRY9", 9},
                                           FindCase{"Nowhere", 4, "pear", 0},
                                           FindCase{"EmptyFindsNothing", 4, "", 0},
                                           // The descriptions typed with F2 begin with two blanks;
                                           // a text's own blanks match too.
                                           FindCase{"BlanksOfADescription", 1, "  an", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The texts of a column lie one after another: a text is never matched
// with the start of the one after it, whatever its length.
TEST(FindEntry, NoMatchRunsOnIntoTheNextText) {
  for (std::size_t length = 1; length <= 40; ++length) {
    EntryTable entries;
    const std::string head = std::string(length - 1, 'x') + "F";
    const std::string tail = "IND" + std::string(40, 'y');
    entries.entryText.slot(1) = head;
    entries.entryText.slot(2) = tail;
    entries.entryText.slot(3) = "z";
    entries.description.slot(1) = "  " + head;
    entries.description.slot(2) = tail;
    entries.entryCount = 4;
    ASSERT_EQ(FindEntry(entries, 3, "find"), 0) << length;
    ASSERT_EQ(FindEntry(entries, 3, "fi"), 0) << length;
    ASSERT_EQ(FindEntry(entries, 3, "xf"), length > 1 ? 1 : 0) << length;
  }
}

TEST(FindEntry, NoEntriesFindNothing) {
  EntryTable entries;
  entries.entryCount = 1;
  entries.description.slot(3) = "  described past the end";
  EXPECT_EQ(FindEntry(entries, 4, "described"), 0);
}

// A description given to an entry past the last one (the bar can stand
// there) is not an entry's.
TEST(FindEntry, DescriptionsPastTheLastEntryAreNotLookedAt) {
  EntryTable entries = Fruit();
  entries.description.slot(12) = "  cherry";
  EXPECT_EQ(FindEntry(entries, 1, "cherry"), 0);
}

}  // namespace
}  // namespace dov
