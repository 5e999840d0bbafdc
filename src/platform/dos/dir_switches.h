// The arguments of the dir command: switches (/o with its sort letters, /s,
// /b, /a with its attribute letters, /p which is accepted and does nothing
// as the output never pauses) and at most one folder to list. Switches may
// be glued to each other and to the folder ("dir /ogn/s", "dir users/b"),
// letters are taken in either case, and a ":" after /o or /a is allowed.
// /o alone sorts folders first, then by name.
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
