// Where an entry lives on the host: its path below the start folder, with
// the long names as they are on the host ("kestrum/users/anna/Meeting
// Notes.txt"), found when it is asked for rather than kept for every entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/entry_table.h"
#include "index/listed_folders.h"
#include "platform/dos/file_system.h"

namespace dov {

// The host path of entry k: for a file line or a "<DIR>" line, its folder's
// path and its own name; for a folder's header line, that folder ("." for
// the start folder). nullopt for every other entry (a summary, a blank
// line, one past the last) and for a line whose folder can no longer be
// read or no longer holds a name that shows as it.
std::optional<std::string> EntryHostPath(const EntryTable& entries, const ListedFolders& folders,
                                         FileSystem& fs, std::int64_t k);

// A host path as the PC's screen shows it, in code page 437, in at most
// width characters: escaped as the export escapes it, a character that the
// code page lacks as "_" (as in a short name), and a longer one cut to its
// end after "...".
std::string HostPathOnScreen(std::string_view hostPath, std::size_t width);

}  // namespace dov
