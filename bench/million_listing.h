// The listing of a million files in 20,000 folders that the benchmarks
// build the index from (the layout that the interpreter's dir /ogn/s
// writes, 45 MB), and an index.dat of 100,000 records, each matching one
// file. Each is made once per program.
#pragma once

#include <cstdio>
#include <string>

namespace dov {

inline constexpr long kFiles = 1000000;
inline constexpr long kFolders = 20000;
inline constexpr long kRecords = 100000;

// A listing in the interpreter's layout: sections of 50 files each.
inline const std::string& Listing() {
  static const std::string listing = [] {
    std::string out;
    out.reserve(48u << 20);
    out += "\r\n Volume in drive C has no label\r\n Volume Serial Number is 1A2B-3C4D\r\n";
    char line[128];
    long file = 0;
    for (long f = 0; f < kFolders; ++f) {
      if (f > 0) out += "\r\n";
      std::snprintf(line, sizeof line,
                    " Directory of C:\\KESTRUM\\USERS\\USER%03ld\\DIR%05ld\r\n\r\n", f % 200, f);
      out += line;
      out += ".            <DIR>     12-22-26  10:13a\r\n";
      out += "..           <DIR>     12-22-26  10:13a\r\n";
      for (long i = 0; i < kFiles / kFolders; ++i, ++file) {
        if (file % 5 == 4)
          std::snprintf(line, sizeof line, "REPO~%03ld DOC       %3ld 11-30-26   4:47p\r\n",
                        i / 5 + 1, file % 100);
        else
          std::snprintf(line, sizeof line, "F%06ld  TXT       %3ld 11-30-26   4:47p\r\n", file,
                        file % 100);
        out += line;
      }
      std::snprintf(line, sizeof line, "%9ld file(s)%15ld bytes\r\n", kFiles / kFolders + 2, 2475L);
      out += line;
    }
    out += "\r\nTotal files listed:\r\n";
    std::snprintf(line, sizeof line, "%9ld file(s)%15ld bytes\r\n", kFiles + 2 * kFolders,
                  49500000L);
    out += line;
    out += "                     123456789 bytes free\r\n";
    return out;
  }();
  return listing;
}

inline const std::string& Records() {
  static const std::string records = [] {
    std::string out;
    char record[96];
    for (long n = 0; n < kRecords; ++n) {
      // Record n keys the file F<5n>, one of the short names.
      std::snprintf(record, sizeof record, "F%06ld  TXT    %-52s\r\n", 5 * n,
                    ("description of file " + std::to_string(5 * n)).c_str());
      out += record;
    }
    return out;
  }();
  return records;
}

}  // namespace dov
