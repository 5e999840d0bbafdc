// Enter's answer to "where is this?": row 25 shows the host path of the
// entry under the bar, in the status line's colours, until the next key.
#pragma once

#include <array>
#include <cstdint>

#include "index/entry_table.h"
#include "index/listed_folders.h"
#include "platform/dos/file_system.h"
#include "platform/pc/screen.h"

namespace dov {

class WhereRow {
 public:
  WhereRow(const ListedFolders& folders, FileSystem& fs) : folders_(folders), fs_(fs) {}

  // Shows on row 25 where entry k lives; an entry that is neither a file
  // nor a folder leaves the row as it is.
  void Show(Screen& screen, const EntryTable& entries, std::int64_t k);
  // The next key: row 25 as it was before the path was shown, and the
  // cursor and colours too; nothing when no path is shown.
  void KeyRead(Screen& screen);

 private:
  const ListedFolders& folders_;
  FileSystem& fs_;
  bool shown_ = false;
  std::array<Cell, Screen::kCols> row_{};  // row 25 before the path
  CursorState cursor_;
  int foreground_ = 0;
  int background_ = 0;
};

}  // namespace dov
