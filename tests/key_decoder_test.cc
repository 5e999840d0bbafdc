// The terminal's bytes as keys, fed read by read with no clock: what an Esc
// is, where a paste begins and ends and what it holds, and typed characters
// that the code page lacks.
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

namespace dov {
namespace {

// Feed compares steps by content, so a read made of exactly these bytes cannot be given as input.
constexpr std::string_view kQuiet = "<quiet>";
constexpr std::string_view kEnd = "<end>";

// Feeds each step: bytes of one read, or a quiet spell, or the end.
std::vector<KeyEvent> Feed(const std::vector<std::string_view>& steps) {
  // One decoder serves a whole case, so an Esc or a half mark held back by one step is still there
  // for the next, and no state passes between cases.
  KeyDecoder decoder("xterm-256color", true);
  EXPECT_TRUE(decoder.ok());
  std::vector<KeyEvent> out;
  // The calls append to the same vector, so a case checks the order of the events but not which
  // step gave them.
  for (std::string_view step : steps) {
    if (step == kQuiet) {
      decoder.Quiet(out);
    } else if (step == kEnd) {
      decoder.End(out);
    } else {
      decoder.Read(step, out);
    }
  }
  return out;
}

KeyEvent K(PcKey key) { return KeyEvent{KeyEvent::Kind::kKey, key, {}, false}; }
KeyEvent Refused() { return KeyEvent{KeyEvent::Kind::kRefused, {}, {}, false}; }
// Builds the expected paste event from code page bytes, one glyph each; cut says that something of
// the paste was lost.
KeyEvent Pasted(std::string_view codes, bool cut = false) {
  KeyEvent event{KeyEvent::Kind::kPaste, {}, {}, cut};
  // A char may be signed, so the byte 0x82 goes through uint8_t to arrive as 130 and not as -126.
  for (char c : codes) event.paste.push_back(Glyph(static_cast<std::uint8_t>(c)));
  return event;
}
// Expects one key for each code page byte, not for each character sent: one ellipsis in the input
// is matched by three dots here.
std::vector<KeyEvent> Typed(std::string_view text) {
  std::vector<KeyEvent> keys;
  for (char c : text) keys.push_back(K(Glyph(static_cast<std::uint8_t>(c))));
  return keys;
}
// Turns events into text so that a failed comparison can be read: Pasted("ab", true) gives "[paste
// 2 cut: 97 98]". Inside a paste only the codes are written, so a wrong glyph flag there would not
// show.
std::string Describe(const std::vector<KeyEvent>& events) {
  std::string text;
  for (const KeyEvent& e : events) {
    switch (e.kind) {
      case KeyEvent::Kind::kKey:
        // An extended key is written by its scan code with "ext" before it, so scan 18 and the
        // ordinary code 18 stay apart as "[ext 18]" and "[18]".
        text += e.key.extended() ? "[ext " + std::to_string(e.key.scan) + "]"
                                 : "[" + std::to_string(e.key.code) + (e.key.glyph ? "g]" : "]");
        break;
      case KeyEvent::Kind::kRefused:
        text += "[refused]";
        break;
      case KeyEvent::Kind::kPaste:
        text += "[paste " + std::to_string(e.paste.size()) + (e.cut ? " cut:" : ":");
        for (PcKey k : e.paste) text += " " + std::to_string(k.code);
        text += "]";
        break;
    }
  }
  return text;
}

struct DecodeCase {
  const char* name;
  std::vector<std::string_view> steps;
  std::vector<KeyEvent> events;
};

const PcKey kEsc = Ordinary(27);
const PcKey kUp = Extended(scan::kUp);
const PcKey kF2 = Extended(scan::kF2);
const PcKey kAltE = Extended(18);

class KeyDecoderTest : public ::testing::TestWithParam<DecodeCase> {
 protected:
  // Look-alikes follow the locale's rules, as in a run.
  void SetUp() override { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  // The locale belongs to the whole process, so it goes back to "C", the one a program starts
  // with, before tests that do not use this fixture run.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_P(KeyDecoderTest, Decodes) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Describe(Feed(c.steps)), Describe(c.events));
}

// What follows an Esc decides its meaning, and so does the read it comes in. An Esc that ends a
// read is held: "[A" in the next read makes it Up, while "d" there gives Esc and then d. The
// literals are split after \x1b because a hex escape takes in all hex digits that follow, so
// "\x1be" would not be Esc and e.
INSTANTIATE_TEST_SUITE_P(
    Esc, KeyDecoderTest,
    ::testing::Values(
        DecodeCase{"AloneThenQuiet", {"\x1b", kQuiet}, {K(kEsc)}},
        DecodeCase{"EndingAReadBeforeALetter", {"\x1b", "d"}, {K(kEsc), K(Ordinary('d'))}},
        DecodeCase{"WithALetterInOneReadIsAlt",
                   {"\x1b"
                    "e"},
                   {K(kAltE)}},
        DecodeCase{"EndingAReadBeforeTheRestOfASequence", {"\x1b", "[A"}, {K(kUp)}},
        DecodeCase{"SequenceCutAfterItsBracket", {"\x1b[", "A"}, {K(kUp)}},
        DecodeCase{"SequenceCutAfterItsO", {"\x1bO", "Q"}, {K(kF2)}},
        DecodeCase{"WithADigitInOneReadIsAlt",
                   {"\x1b"
                    "0"},
                   {K(Extended(scan::kAlt0))}},
        DecodeCase{"WithADigitInTheNextRead", {"\x1b", "2"}, {K(kEsc), K(Ordinary('2'))}},
        DecodeCase{"WithADigitAfterAPause", {"\x1b", kQuiet, "2"}, {K(kEsc), K(Ordinary('2'))}},
        DecodeCase{"AloneAtTheEnd", {"x\x1b", kEnd}, {K(Ordinary('x')), K(kEsc)}}),
    [](const auto& info) { return std::string(info.param.name); });

// A CR, an LF and a CR LF pair become one blank each, also when the pair is split between two
// reads, as in "ab\r" and "\ncd". The zero byte and the character without a look-alike are left
// out and set the cut flag, while the ellipsis becomes three dots and sets nothing. The
// string_view with the zero byte needs its length of 2, since a plain literal would end at the
// zero and give an empty read.
INSTANTIATE_TEST_SUITE_P(
    Paste, KeyDecoderTest,
    ::testing::Values(
        DecodeCase{"LineEndsAndTabsAreBlanks",
                   {"\x1b[200~a\rb\nc\r\nd\te\x1b[201~"},
                   {Pasted("a b c d e")}},
        DecodeCase{"MarksCutByReads",
                   {"\x1b[20", "0~ab\r", "\ncd\x1b[2", "01~x"},
                   {Pasted("ab cd"), K(Ordinary('x'))}},
        DecodeCase{"StartMarkAfterAnEscThatEndedARead", {"\x1b", "[200~z\x1b[201~"}, {Pasted("z")}},
        DecodeCase{"KeysBeforeAndAfter",
                   {"a\x1b[200~\x1b[A\x1b[201~\x1b[A"},
                   {K(Ordinary('a')), Pasted("\x1b[A"), K(kUp)}},
        DecodeCase{"ControlBytesAreGlyphsAndZeroIsCut",
                   {"\x1b[200~\x03\x08\x1a\x7f", std::string_view("\0!", 2), "\x1b[201~"},
                   {Pasted("\x03\x08\x1a\x7f!", true)}},
        // A paste whose end mark does not come ends at a quiet spell, and
        // the keys after it are keys; its end mark, when it comes late, is
        // none.
        DecodeCase{
            "QuietEndsIt", {"\x1b[200~ab", kQuiet, "c\x1b[201~"}, {Pasted("ab"), K(Ordinary('c'))}},
        DecodeCase{"F10AfterAPasteWithoutItsEnd",
                   {"\x1b[200~ab", "\rc", kQuiet, "\x1b[21~"},
                   {Pasted("ab c"), K(Extended(scan::kF10))}},
        DecodeCase{"CtrlCAfterAPasteWithoutItsEnd",
                   {"\x1b[200~ab", kQuiet, "\x03"},
                   {Pasted("ab"), K(Ordinary(3))}},
        DecodeCase{"EscZeroAfterAPasteWithoutItsEnd",
                   {"\x1b[200~ab", kQuiet, "\x1b", "0"},
                   {Pasted("ab"), K(kEsc), K(Ordinary('0'))}},
        DecodeCase{"APasteEndedByQuietKeepsTheStartOfItsEndMark",
                   {"\x1b[200~ab\x1b[20", kQuiet, "x"},
                   {Pasted("ab\x1b[20"), K(Ordinary('x'))}},
        DecodeCase{"EndOfInputEndsIt", {"\x1b[200~ab", kEnd}, {Pasted("ab")}},
        DecodeCase{"LookAlikesAndARefusedCharacter",
                   {"\x1b[200~\xc3\xa9 \xe2\x80\x94 \xe2\x80\x9cx\xe2\x80\x9d \xe2\x80\xa6"
                    "\xe6\x97\xa5!\x1b[201~"},
                   {Pasted("\x82 - \"x\" ...!", true)}},
        DecodeCase{"UtfEightCutByReads", {"\x1b[200~\xc3", "\xbc\x1b[201~"}, {Pasted("\x81")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Outside a paste a character without a look-alike gives a refused event in its place among the
// keys, here between a and b, rather than a cut flag. Line feed and carriage return also stay the
// keys 10 and 13 instead of turning into blanks.
INSTANTIATE_TEST_SUITE_P(
    Typed, KeyDecoderTest,
    ::testing::Values(
        DecodeCase{"LetterOfTheCodePage", {"\xc3\xa9\xc3\xbc\xc3\x9f"}, Typed("\x82\x81\xe1")},
        DecodeCase{"LookAlikes",
                   {"\xe2\x80\x94 \xe2\x80\x9cx\xe2\x80\x9d \xe2\x80\xa6"},
                   Typed("- \"x\" ...")},
        DecodeCase{"NoLookAlike",
                   {"a\xe6\x97\xa5"
                    "b"},
                   std::vector<KeyEvent>{K(Ordinary('a')), Refused(), K(Ordinary('b'))}},
        DecodeCase{"LineFeedIsCtrlJ",
                   {"a\nb\r"},
                   std::vector<KeyEvent>{K(Ordinary('a')), K(Ordinary(10)), K(Ordinary('b')),
                                         K(Ordinary(13))}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 300 characters go over the limit and the event keeps the first kPasteKept of them with cut
// set; 255 characters still fit and leave cut false.
TEST(KeyDecoder, LongPasteKeepsWhatALineHoldsAndIsCut) {
  const std::string text(300, 'q');
  const std::string bytes = "\x1b[200~" + text + "\x1b[201~";
  const std::vector<KeyEvent> out = Feed({bytes});
  // This must stop the test when it fails, because the next line reads out[0].
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], Pasted(text.substr(0, KeyDecoder::kPasteKept), true));
  // The view points into a temporary string, which lives until the end of this full expression, so
  // the flag has to be read within it.
  EXPECT_EQ(Feed({"\x1b[200~" + text.substr(0, 255) + "\x1b[201~"})[0].cut, false);
}

// The reader waits for quiet only while something is held back or a paste
// has not ended.
TEST(KeyDecoder, WaitsForQuietOnlyWhileItHoldsAnEscOrAPaste) {
  // The same decoder goes through all the steps below, so each expectation depends on the reads
  // before it.
  KeyDecoder decoder("xterm-256color", true);
  std::vector<KeyEvent> out;
  decoder.Read("x", out);
  // A plain letter is complete in itself, so nothing is held and -1 stands for no wait.
  EXPECT_EQ(decoder.quietMs(), -1);
  decoder.Read("\x1b", out);
  EXPECT_GT(decoder.quietMs(), 0);
  decoder.Quiet(out);
  EXPECT_EQ(decoder.quietMs(), -1);
  // This could still become a paste's start mark or another sequence, so it is held.
  decoder.Read("\x1b[20", out);
  EXPECT_GT(decoder.quietMs(), 0);
  // "0~" completes the start mark and opens a paste; the Esc after it may begin the end mark,
  // which the next read completes, and only then does the wait end.
  decoder.Read("0~\x1b", out);
  EXPECT_GT(decoder.quietMs(), 0);
  decoder.Read("[201~", out);
  EXPECT_EQ(decoder.quietMs(), -1);
}

}  // namespace
}  // namespace dov
