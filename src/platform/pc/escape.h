// Host names and DOS texts made safe to write where a terminal may show them
// (standard error, standard output, the export): no control byte, no byte
// that is not UTF-8 and no bidirectional control is ever written raw.
#pragma once

#include <string>
#include <string_view>

namespace dov {

// Where the escaped text goes. Every style writes a tab, LF and CR as \t,
// \n and \r, any other control character (U+0000 to U+001F, U+007F) as
// \xHH, a C1 control (U+0080 to U+009F) and a bidirectional control
// (U+202A to U+202E, U+2066 to U+2069) as \uHHHH, and a host byte that is
// not part of UTF-8 as \xHH; every other character, non-ASCII text
// included, stands for itself. The styles differ in a few characters:
//  - kLine, a line of standard error or output: a backslash in a host name
//    is \\, one in a DOS text (the separator of its path) stays as it is;
//  - kTabSeparated: a backslash is \\;
//  - kJson: JSON's own escapes (a backslash is \\, a quote \"), every other
//    control and a byte that is not UTF-8 \u00HH.
enum class EscapeStyle { kLine, kTabSeparated, kJson };

// Host bytes (UTF-8 where they are valid), escaped onto out.
void AppendEscapedHostBytes(std::string& out, std::string_view bytes, EscapeStyle style);

// A text of code page 437, as the glyphs the screen shows (a tab, LF and
// CR as those characters), escaped onto out.
void AppendEscapedDosText(std::string& out, std::string_view text, EscapeStyle style);

// For a line about host names: a host name or path, and a DOS text (a DOS
// path: "C:\KESTRUM\USERS\ANNA"), in the style kLine.
std::string EscapedHostName(std::string_view bytes);
std::string EscapedDosText(std::string_view text);

}  // namespace dov
