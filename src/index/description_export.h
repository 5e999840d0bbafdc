// The export of the descriptions: every entry that shows a description, one
// line each, with the folder it is listed in, its shown name, its host path
// below the start folder and its description, as tab-separated values with
// a header line or as JSON Lines, in UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "index/entry_table.h"
#include "index/listed_folders.h"

namespace dov {

enum class ExportFormat { kTabSeparated, kJsonLines };

// Writes the export of entries through write (called with pieces of the
// output). The folders, their DOS paths and the host names are those that
// the listing which was parsed handed to folders (kept with the names).
void ExportDescriptions(const EntryTable& entries, const ListedFolders& folders,
                        ExportFormat format, const std::function<void(std::string_view)>& write);

// One field: a text in code page 437 (dosText) or host bytes, as it goes
// into the output of the format.
std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format);

// A text of code page 437 as the glyphs the screen shows, in UTF-8.
std::string DosTextToUtf8(std::string_view text);

}  // namespace dov
