// Where a UTF-8 character begins and ends, the same for every reader of
// host bytes: short names, the export, the terminal's filter and a paste.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "index/description_export.h"
#include "platform/dos/short_names.h"
#include "platform/host/csi_filter.h"
#include "platform/host/key_decoder.h"
#include "platform/host/look_alikes.h"
#include "platform/pc/cp437.h"

namespace dov {
namespace {

// Bytes that are one character (cp), or that are none (cp 0): then every
// byte after the first is a continuation byte, which begins none either.
// A character cut short (cut) is a well-formed start without its end.
struct Utf8Case {
  const char* name;
  std::string_view bytes;
  char32_t cp;
  bool cut = false;
};

const Utf8Case kCases[] = {
    {"Ascii", "A", U'A'},
    {"LeastOfTwo", "\xc2\x80", 0x80},
    {"MostOfTwo", "\xdf\xbf", 0x7FF},
    {"TwoWithACode", "\xc3\xa9", 0xE9},
    {"OverlongC0", "\xc0\x80", 0},
    {"OverlongC1", "\xc1\xbf", 0},
    {"LeastOfThree", "\xe0\xa0\x80", 0x800},
    {"OverlongThree", "\xe0\x9f\xbf", 0},
    {"ThreeWithACode", "\xe2\x94\x80", 0x2500},
    {"BelowTheSurrogates", "\xed\x9f\xbf", 0xD7FF},
    {"Surrogate", "\xed\xa0\x80", 0},
    {"LastSurrogate", "\xed\xbf\xbf", 0},
    {"MostOfThree", "\xef\xbf\xbf", 0xFFFF},
    {"LeastOfFour", "\xf0\x90\x80\x80", 0x10000},
    {"OverlongFour", "\xf0\x8f\xbf\xbf", 0},
    {"MostOfFour", "\xf4\x8f\xbf\xbf", 0x10FFFF},
    {"PastTheLast", "\xf4\x90\x80\x80", 0},
    {"LeadF5", "\xf5\x80\x80\x80", 0},
    {"LeadF7", "\xf7\xbf\xbf\xbf", 0},
    {"LeadF8", "\xf8\x88\x80\x80\x80", 0},
    {"LeadFF", "\xff", 0},
    {"StrayContinuation", "\x80", 0},
    {"StrayContinuations", "\x85\xbf", 0},
    {"CutShort", "\xe2\x82", 0, true},
    {"FourCutShort", "\xf0\x9f\x98", 0, true},
};

class Utf8Readers : public ::testing::TestWithParam<Utf8Case> {
 protected:
  // Look-alikes follow the locale's rules, as in a run.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

std::string Hex(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

TEST_P(Utf8Readers, AgreeWhereACharacterIs) {
  const Utf8Case& c = GetParam();
  const bool character = c.cp != 0;

  // A short name: a character is one code (its own, or "_" without one);
  // every byte of what is none is a "_".
  std::string cp437 = "_";
  if (c.cp < 0x80) {
    cp437 = std::string(1, static_cast<char>(c.cp));
  } else if (auto code = UnicodeToCp437(c.cp); code && *code >= 128) {
    cp437 = std::string(1, static_cast<char>(*code));
  }
  EXPECT_EQ(HostNameToCp437(c.bytes), character ? cp437 : std::string(c.bytes.size(), '_'))
      << "short names";

  // The export: a character is never a byte escape; every byte of what is
  // none is one.
  const std::string exported = ExportField(c.bytes, false, ExportFormat::kTabSeparated);
  if (character) {
    EXPECT_EQ(exported.find("\\x"), std::string::npos) << "export: " << exported;
  } else {
    EXPECT_EQ(exported, Hex(c.bytes)) << "export";
  }

  // The terminal's filter, which sees a byte at a time: the continuation
  // bytes of a character (or of its well-formed start) are text; those of
  // what is none are C1 controls where they are 0x80 to 0x9F.
  CsiFilter filter(true);
  std::string passed = filter.Feed(c.bytes) + filter.Flush();
  std::string expected;
  for (char b : c.bytes) {
    const auto byte = static_cast<unsigned char>(b);
    if (character || c.cut || byte < 0x80 || byte > 0x9F) expected += b;
  }
  EXPECT_EQ(Hex(passed), Hex(expected)) << "terminal filter";

  // A paste: a character is its codes (or refused, the paste cut); what is
  // none gives no key and cuts the paste.
  KeyDecoder decoder("xterm-256color", true);
  std::vector<KeyEvent> events;
  decoder.Read("\x1b[200~" + std::string(c.bytes) + "\x1b[201~", events);
  ASSERT_EQ(events.size(), 1u);
  std::string codes;
  for (PcKey key : events[0].paste) codes += static_cast<char>(key.code);
  if (character) {
    const std::string want = LookAlikes().CodesOf(c.cp);
    EXPECT_EQ(Hex(codes), Hex(want)) << "paste";
    EXPECT_EQ(events[0].cut, want.empty()) << "paste";
  } else {
    EXPECT_EQ(Hex(codes), "") << "paste";
    EXPECT_TRUE(events[0].cut) << "paste";
  }
}

// The decoder itself, at once and a byte at a time: a character's length
// and code point, or no character at the first byte.
TEST_P(Utf8Readers, TheDecoderReadsItAtOnceAndByteByByte) {
  const Utf8Case& c = GetParam();
  char32_t cp = 0;
  EXPECT_EQ(DecodeUtf8(c.bytes, cp), c.cp != 0 ? c.bytes.size() : 0u);
  if (c.cp != 0) {
    EXPECT_EQ(cp, c.cp);
  }

  Utf8Decoder decoder;
  std::vector<Utf8Decoder::Step> steps;
  for (char b : c.bytes) {
    Utf8Decoder::Step step = decoder.Take(static_cast<std::uint8_t>(b));
    if (step == Utf8Decoder::Step::kCut) {
      steps.push_back(step);
      step = decoder.Take(static_cast<std::uint8_t>(b));
    }
    steps.push_back(step);
  }
  if (c.cp != 0) {
    std::vector<Utf8Decoder::Step> want(c.bytes.size() - 1, Utf8Decoder::Step::kMore);
    want.push_back(Utf8Decoder::Step::kChar);
    EXPECT_EQ(steps, want);
    EXPECT_EQ(decoder.character(), c.cp);
  } else if (c.cut) {
    EXPECT_EQ(steps, std::vector<Utf8Decoder::Step>(c.bytes.size(), Utf8Decoder::Step::kMore));
    EXPECT_TRUE(decoder.begun());
  } else {
    // The first byte begins none, or the next one cuts what it begins; no
    // byte after it begins one.
    EXPECT_NE(std::find(steps.begin(), steps.end(), Utf8Decoder::Step::kBad), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), Utf8Decoder::Step::kChar), steps.end());
    EXPECT_FALSE(decoder.begun());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Readers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dov
