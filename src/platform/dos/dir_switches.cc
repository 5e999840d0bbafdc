/*
 * Cuts each word at its slashes: the text before the first names the folder, each piece after one
 * is a switch, and the first refusal ends the parse.
 */
#include "platform/dos/dir_switches.h"

#include <vector>

#include "platform/dos/command_line.h"

namespace dov {

namespace {

// Applies one switch (the text after its "/"); false when it is unknown.
bool ApplySwitch(std::string_view text, DirOptions& options) {
  const std::string sw = AsciiLower(text);
  if (sw == "s") {
    options.recursive = true;
  } else if (sw == "o" || sw == "ogn") {
    options.sorted = true;
  } else {
    return false;
  }
  return true;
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
      // In "users/ogn/s" slash is 5 and next is 9, giving the 3 characters "ogn"; the last switch
      // runs to the word's end.
      const std::string_view sw = std::string_view(word).substr(
          slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
      // A trailing or doubled slash gives an empty switch, refused here too.
      if (!ApplySwitch(sw, request.options)) return "Invalid switch - /" + std::string(sw);
      slash = next;
    }
  }
  return request;
}

}  // namespace dov
