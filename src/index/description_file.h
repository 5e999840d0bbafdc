// index.dat: the append-only file of description records. Each line's key
// is its first 12 characters, its description text its characters from the
// 15th on; the last record with an entry's key wins.
#pragma once

#include <string_view>

namespace dov {
class Program;
void LoadDescriptions(Program& program);
void AppendDescriptionRecord(Program& program, std::string_view recordText);
}  // namespace dov
