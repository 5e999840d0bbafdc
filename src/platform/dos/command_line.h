// Pieces of an interpreter command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dov {

struct RedirectedLine {
  std::string command;                // the line without its redirections
  std::optional<std::string> target;  // the file of its >
  bool syntaxError = false;           // a > with no name after it, or >>
};

// Takes "> name" (blanks around it optional) out of a line; when there are
// several, the last one counts.
RedirectedLine TakeRedirection(std::string_view line);

struct CommandWord {
  std::string name;  // as typed
  std::string rest;  // everything after it, its first delimiter included
  bool operator==(const CommandWord&) const = default;
};

// The command word of a line without leading blanks: it ends at a blank, a
// tab or "/"; a built-in command also ends at "\" or "." ("cd\", "cd..").
CommandWord SplitCommandWord(std::string_view line, const std::vector<std::string>& builtIns);

// The words of an argument text, parted at blanks, tabs, "," ";" and "=".
std::vector<std::string> SplitWords(std::string_view text);

// Lower case of ASCII letters.
std::string AsciiLower(std::string_view text);

// Without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace dov
