// The listing reader: sdir.txt byte by byte into the listing table, a new
// slot at every CR and every LF, then the file is deleted.
#pragma once

namespace dov {
class Program;
void ReadListing(Program& program);
}  // namespace dov
