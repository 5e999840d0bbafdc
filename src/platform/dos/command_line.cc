/*
 * Cuts an interpreter line into pieces by plain character scans, without any quoting. The shell
 * first takes the redirections out, then splits what is left into command word and rest, and a
 * command may split that rest into argument words. Nothing is kept between calls, and a bad
 * redirection is flagged, not raised.
 */
#include "platform/dos/command_line.h"

namespace dov {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWordDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result points into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

RedirectedLine TakeRedirection(std::string_view line) {
  RedirectedLine out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '>') {
      out.command.push_back(line[i++]);
      continue;
    }
    std::string target;
    ++i;
    if (i < line.size() && line[i] == '>') out.syntaxError = true;
    while (i < line.size() && IsBlank(line[i])) ++i;
    // A name also ends at < or |, which then stay in the command: "dir >a b" gives target "a" and
    // command "dir  b".
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '>' && line[i] != '<' &&
           line[i] != '|')
      target.push_back(line[i++]);
    if (target.empty()) out.syntaxError = true;
    out.target = std::move(target);
  }
  return out;
}

CommandWord SplitCommandWord(std::string_view line, const std::vector<std::string>& builtIns) {
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '/') ++end;
  // Lowering keeps the length, so positions in word also hold in line; builtIns must be lower case
  // to match.
  const std::string word = AsciiLower(line.substr(0, end));
  for (const std::string& name : builtIns) {
    // "cd.." matches "cd" with "." next, so end drops from 4 to 2 and rest is "..".
    if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
        (word[name.size()] == '\\' || word[name.size()] == '.')) {
      end = name.size();
      break;
    }
  }
  return CommandWord{std::string(line.substr(0, end)), std::string(line.substr(end))};
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (IsWordDelimiter(c)) {
      // Runs of delimiters give no empty word, so callers may read a word's first character.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace dov
