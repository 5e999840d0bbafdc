// index.dat: the append-only file of description records. Each line's key
// is its first 12 characters, its description text its characters from the
// 15th on; the last record with an entry's key wins.
//
// Keys are compared padded with blanks to 12 characters on both sides (see
// index/description_key.h), so an entry shorter than 12 characters finds the
// record that the description editor wrote for it. Keys are otherwise
// compared byte for byte; a consequence of the padding is that two keys that
// differ only by trailing blanks are the same key.
#pragma once

#include <string_view>

namespace dov {
class Program;
void LoadDescriptions(Program& program);
void AppendDescriptionRecord(Program& program, std::string_view recordText);
}  // namespace dov
