#include "platform/dos/dir_switches.h"

#include <vector>

#include "platform/dos/command_line.h"

namespace dov {

namespace {

// Applies one switch (the text after its "/"); false when it is unknown.
bool ApplySwitch(std::string_view text, DirOptions& options) {
  if (text.empty()) return false;
  const std::string sw = AsciiLower(text);
  std::string_view letters = std::string_view(sw).substr(1);
  switch (sw[0]) {
    case 's':
      options.recursive = true;
      return letters.empty();
    case 'b':
      options.bare = true;
      return letters.empty();
    case 'p':
      return letters.empty();
    case 'o': {
      if (!letters.empty() && letters[0] == ':') letters.remove_prefix(1);
      options.sorted = true;
      options.order.clear();
      if (letters.empty()) {
        options.order = {SortKey{'g', false}, SortKey{'n', false}};
        return true;
      }
      for (std::size_t i = 0; i < letters.size(); ++i) {
        SortKey key;
        if (letters[i] == '-') {
          key.reverse = true;
          if (++i == letters.size()) return false;
        }
        if (std::string_view("negsd").find(letters[i]) == std::string_view::npos) return false;
        key.key = letters[i];
        options.order.push_back(key);
      }
      return true;
    }
    case 'a': {
      if (!letters.empty() && letters[0] == ':') letters.remove_prefix(1);
      options.attributes = true;
      options.directories.reset();
      options.hiddenEntries.reset();
      for (std::size_t i = 0; i < letters.size(); ++i) {
        bool wanted = true;
        if (letters[i] == '-') {
          wanted = false;
          if (++i == letters.size()) return false;
        }
        if (letters[i] == 'd')
          options.directories = wanted;
        else if (letters[i] == 'h')
          options.hiddenEntries = wanted;
        else
          return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::variant<DirRequest, std::string> ParseDirArguments(std::string_view arguments) {
  DirRequest request;
  for (const std::string& word : SplitWords(arguments)) {
    std::size_t slash = word.find('/');
    const std::string parameter = word.substr(0, slash);
    if (!parameter.empty()) {
      if (request.folder) return "Too many parameters - " + parameter;
      request.folder = parameter;
    }
    while (slash != std::string::npos) {
      const std::size_t next = word.find('/', slash + 1);
      const std::string_view sw = std::string_view(word).substr(
          slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
      if (!ApplySwitch(sw, request.options)) return "Invalid switch - /" + std::string(sw);
      slash = next;
    }
  }
  return request;
}

}  // namespace dov
