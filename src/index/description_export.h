// The export of the descriptions: every entry that shows a description, one
// line each, with the folder it is listed in, its shown name, its host path
// below the start folder and its description, as tab-separated values with
// a header line or as JSON Lines, in UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/entry_table.h"
#include "index/listing_table.h"
#include "platform/dos/listed_names.h"

namespace dov {

// The folders of a listing in listing order: the DOS path of every section
// header (" Directory of C:\KESTRUM\USERS\ANNA") that the parser reads. To
// be taken before the parser spends the listing.
std::vector<std::string> ListedFolders(const ListingTable& listing);

enum class ExportFormat { kTabSeparated, kJsonLines };

// Writes the export of entries, whose section headers are those of folders
// in order, through write (called with pieces of the output). The host
// paths are those of listed, the names kept by the listing that was parsed.
// The lines are made on up to threads threads; write is called on this one.
void ExportDescriptions(const EntryTable& entries, const std::vector<std::string>& folders,
                        const ListedNames& listed, ExportFormat format, int threads,
                        const std::function<void(std::string_view)>& write);

// One field: a text in code page 437 (dosText) or host bytes, as it goes
// into the output of the format.
std::string ExportField(std::string_view bytes, bool dosText, ExportFormat format);

// A text of code page 437 as the glyphs the screen shows, in UTF-8.
std::string DosTextToUtf8(std::string_view text);

}  // namespace dov
