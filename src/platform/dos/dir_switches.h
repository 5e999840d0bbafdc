// The arguments of the dir command: at most one folder to list and the
// switches /s and /o or /ogn (folders first, then by name), in either case
// and glued to each other or to the folder ("dir /ogn/s", "dir users/s").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/dos/dir_listing.h"

namespace dov {

struct DirRequest {
  DirOptions options;
  std::optional<std::string> folder;  // the DOS path given, if any
};

// The request, or the message that refuses it: "Invalid switch - /x",
// "Too many parameters - x".
std::variant<DirRequest, std::string> ParseDirArguments(std::string_view arguments);

}  // namespace dov
