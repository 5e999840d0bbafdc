// The folders that a listing could not read whole (not opened, names not
// read to their end, or an entry that could not be looked at for another
// reason than being gone): how many, and the first in listing order; and
// the folders it left out as too deep (their header line would be longer
// than a text can be), each with everything below it.
#pragma once

#include <cstdint>
#include <string>

namespace dov {

struct ListingReport {
  std::int64_t incompleteFolders = 0;
  std::string firstDosPath;   // "C:\KESTRUM\USERS\ANNA"
  std::string firstHostPath;  // below the drive's root: "kestrum/users/anna"
  int firstError = 0;         // the errno of its first failure
  std::int64_t tooDeepFolders = 0;
  std::string firstTooDeepHostPath;  // the first left out, in listing order
  // Adds the folders of a later listing.
  void Add(const ListingReport& later);
};

}  // namespace dov
