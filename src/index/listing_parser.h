// The listing parser: every second slot from 7 to lastSlot - 7 becomes an
// entry (file lines, directory paths below USERS, other lines), dot entries
// dropped.
#pragma once

namespace dov {
class Program;
void ParseListing(Program& program);
}  // namespace dov
