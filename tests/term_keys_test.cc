/*
 * Feeds raw terminal bytes through libtermkey and checks the PC key that PcKeyOf makes of the
 * result. Decode does the round trip for byte sequences, while the mouse and keypad tests build a
 * TermKeyKey by hand. Three outcomes are kept apart: a key, no key with refused set (a character
 * without a code), and no key with refused clear (a chord or event the PC lacks).
 */
#include "platform/host/term_keys.h"

#include <gtest/gtest.h>

#include <string_view>

namespace dov {
namespace {

// An empty key alone does not say why there is none; refused tells the two reasons apart.
struct Decoded {
  std::optional<PcKey> key;
  bool refused = false;
};

// Decodes bytes as xterm sends them into one key, as the keyboard thread
// does (a sequence cut short is taken as it stands, after the Esc timeout).
Decoded Decode(std::string_view bytes) {
  // An abstract instance has no file descriptor and is fed only by termkey_push_bytes. The UTF-8
  // flag is given outright, so the test's locale does not decide how bytes are read.
  TermKey* tk = termkey_new_abstract("xterm", TERMKEY_FLAG_UTF8);
  EXPECT_NE(tk, nullptr);
  termkey_push_bytes(tk, bytes.data(), bytes.size());
  TermKeyKey key;
  TermKeyResult result = termkey_getkey(tk, &key);
  // A lone Esc could still be the start of a longer sequence, so the first call answers AGAIN;
  // forcing it yields the Esc key.
  if (result == TERMKEY_RES_AGAIN) result = termkey_getkey_force(tk, &key);
  EXPECT_EQ(result, TERMKEY_RES_KEY);
  TermKeyKey more;
  // Forced as well, so that leftover bytes of a half-understood sequence show up as a second key
  // instead of waiting unseen.
  EXPECT_EQ(termkey_getkey_force(tk, &more), TERMKEY_RES_NONE) << "more than one key";
  termkey_destroy(tk);
  Decoded d;
  d.key = PcKeyOf(key, &d.refused);
  return d;
}

// The name serves only to tell which row failed.
struct KeyCase {
  std::string_view name;
  std::string_view bytes;
  PcKey key;
};

TEST(TermKeysTest, XtermSequencesGiveThePcKeys) {
  // In the xterm sequences the number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4. So
  // 6 is Ctrl-Shift, which gives F2 its Ctrl code 95, and 7 is Ctrl-Alt, which gives the Alt code
  // 105: Alt goes before Ctrl, and Ctrl before Shift. The Alt rows split their literals because a
  // hex escape would otherwise swallow a following hex digit such as "a" or "1".
  const KeyCase cases[] = {
      {"F1", "\x1bOP", Extended(59)},
      {"F2", "\x1bOQ", Extended(60)},
      {"F10", "\x1b[21~", Extended(68)},
      {"Shift-F10", "\x1b[21;2~", Extended(93)},
      {"Ctrl-F10", "\x1b[21;5~", Extended(103)},
      {"Alt-F10", "\x1b[21;3~", Extended(113)},
      {"Shift-F2", "\x1b[1;2Q", Extended(85)},
      {"Ctrl-Shift-F2", "\x1b[1;6Q", Extended(95)},
      {"Alt-Shift-F2", "\x1b[1;4Q", Extended(105)},
      {"Ctrl-Alt-F2", "\x1b[1;7Q", Extended(105)},
      {"F11", "\x1b[23~", Extended(133)},
      {"F12", "\x1b[24~", Extended(134)},
      {"Shift-F12", "\x1b[24;2~", Extended(136)},
      {"Ctrl-F11", "\x1b[23;5~", Extended(137)},
      {"Alt-F12", "\x1b[24;3~", Extended(140)},
      {"Up", "\x1b[A", Extended(72)},
      {"Up (application mode)", "\x1bOA", Extended(72)},
      {"Down", "\x1b[B", Extended(80)},
      {"Right", "\x1b[C", Extended(77)},
      {"Left", "\x1b[D", Extended(75)},
      {"Shift-Up", "\x1b[1;2A", Extended(72)},
      {"PgUp", "\x1b[5~", Extended(73)},
      {"PgDn", "\x1b[6~", Extended(81)},
      {"Home", "\x1b[H", Extended(71)},
      {"Home (application mode)", "\x1bOH", Extended(71)},
      {"Home (vt220)", "\x1b[1~", Extended(71)},
      {"Home (rxvt)", "\x1b[7~", Extended(71)},
      {"End", "\x1b[F", Extended(79)},
      {"End (application mode)", "\x1bOF", Extended(79)},
      {"End (vt220)", "\x1b[4~", Extended(79)},
      {"End (rxvt)", "\x1b[8~", Extended(79)},
      {"Ins", "\x1b[2~", Extended(82)},
      {"Del", "\x1b[3~", Extended(83)},
      {"Ctrl-Left", "\x1b[1;5D", Extended(115)},
      {"Ctrl-Right", "\x1b[1;5C", Extended(116)},
      {"Ctrl-End", "\x1b[1;5F", Extended(117)},
      {"Ctrl-PgDn", "\x1b[6;5~", Extended(118)},
      {"Ctrl-Home", "\x1b[1;5H", Extended(119)},
      {"Ctrl-PgUp", "\x1b[5;5~", Extended(132)},
      {"Shift-Tab", "\x1b[Z", Extended(15)},
      {"Alt-q",
       "\x1b"
       "q",
       Extended(16)},
      {"Alt-p",
       "\x1b"
       "p",
       Extended(25)},
      {"Alt-a",
       "\x1b"
       "a",
       Extended(30)},
      {"Alt-A",
       "\x1b"
       "A",
       Extended(30)},
      {"Alt-l",
       "\x1b"
       "l",
       Extended(38)},
      {"Alt-z",
       "\x1b"
       "z",
       Extended(44)},
      {"Alt-m",
       "\x1b"
       "m",
       Extended(50)},
      {"Alt-1",
       "\x1b"
       "1",
       Extended(120)},
      {"Alt-9",
       "\x1b"
       "9",
       Extended(128)},
      {"Alt-0",
       "\x1b"
       "0",
       Extended(129)},
      {"a", "a", Ordinary('a')},
      {"Space", " ", Ordinary(' ')},
      {"~", "~", Ordinary('~')},
      {"e acute", "\xc3\xa9", Ordinary(130)},
      {"box corner", "\xe2\x95\x94", Ordinary(201)},
      // Glyphs whose codes are below 32 are typed characters, not the
      // control keys of the same codes.
      {"smiley", "\xe2\x98\xba", Glyph(1)},
      {"heart", "\xe2\x99\xa5", Glyph(3)},
      {"inverse bullet", "\xe2\x97\x98", Glyph(8)},
      {"note", "\xe2\x99\xaa", Glyph(13)},
      {"section sign", "\xc2\xa7", Glyph(21)},
      {"left arrow", "\xe2\x86\x90", Glyph(27)},
      {"Backspace (DEL)", "\x7f", Ordinary(8)},
      {"Backspace (BS)", "\x08", Ordinary(8)},
      {"Enter (CR)", "\r", Ordinary(13)},
      {"LF is Ctrl-J, not Enter", "\n", Ordinary(10)},
      {"keypad Enter", "\x1bOM", Ordinary(13)},
      {"Tab", "\t", Ordinary(9)},
      {"Esc", "\x1b", Ordinary(27)},
      {"Ctrl-A", "\x01", Ordinary(1)},
      {"Ctrl-C", "\x03", Ordinary(3)},
      {"Ctrl-Z", "\x1a", Ordinary(26)},
      {"Ctrl-\\", "\x1c", Ordinary(28)},
      {"Ctrl-]", "\x1d", Ordinary(29)},
  };
  for (const KeyCase& c : cases) {
    Decoded d = Decode(c.bytes);
    // Without a key the comparisons below would read an empty optional, so this one ends the test.
    ASSERT_TRUE(d.key.has_value()) << c.name;
    EXPECT_EQ(d.key->code, c.key.code) << c.name;
    EXPECT_EQ(d.key->scan, c.key.scan) << c.name;
    // Code and scan are not enough: a typed heart and Ctrl-C both have code 3, and only glyph
    // separates them.
    EXPECT_EQ(d.key->glyph, c.key.glyph) << c.name;
    EXPECT_FALSE(d.refused) << c.name;
  }
}

TEST(TermKeysTest, CharactersWithoutACodeAreRefused) {
  // The first two are well-formed characters outside the PC's set; the byte 0xFF cannot occur in
  // UTF-8 at all.
  for (std::string_view bytes : {"\xe2\x82\xac" /* euro */, "\xe4\xb8\xad", "\xff"}) {
    Decoded d = Decode(bytes);
    EXPECT_FALSE(d.key.has_value());
    EXPECT_TRUE(d.refused);
  }
}

TEST(TermKeysTest, ChordsThePcHasNoKeyForGiveNothing) {
  for (std::string_view bytes : {"\x1b\x01" /* Ctrl-Alt-A */, "\x1b;" /* Alt-; */}) {
    Decoded d = Decode(bytes);
    EXPECT_FALSE(d.key.has_value());
    // Nothing was typed that the user would expect to see, so these count as no key and not as a
    // refusal.
    EXPECT_FALSE(d.refused);
  }
  TermKeyKey mouse{};
  mouse.type = TERMKEY_TYPE_MOUSE;
  // Starts as true to show that PcKeyOf clears the flag itself and does not merely leave it alone.
  bool refused = true;
  EXPECT_FALSE(PcKeyOf(mouse, &refused).has_value());
  EXPECT_FALSE(refused);
}

TEST(TermKeysTest, KeypadKeysGiveTheirCharacters) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_KEYSYM;
  key.code.sym = TERMKEY_SYM_KP7;
  // The second argument is left out here, so a caller with no interest in refusals need not pass
  // one.
  EXPECT_EQ(PcKeyOf(key), Ordinary('7'));
  key.code.sym = TERMKEY_SYM_KPPLUS;
  EXPECT_EQ(PcKeyOf(key), Ordinary('+'));
}

}  // namespace
}  // namespace dov
