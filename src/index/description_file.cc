// index.dat: reading every record, merging the descriptions into the
// entries, and appending one record.
//
// The merge gives every entry the description text of the last record whose
// key equals the entry's key (DescriptionKey: the first 12 characters,
// blank-padded), even when that text is empty; an entry that no record
// matches keeps its empty description. It is done in two passes: one over
// the records into an index from key to the last record with that key, and
// one over the entries; the result is the same as comparing every entry with
// every record in file order. Entries that take the same record share one
// copy of its description text.
//
// Tables past their first capacities (more than 500 records, more than 500
// entries with a description) grow.
#include "index/description_file.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "index/description_key.h"
#include "index/last_record_index.h"
#include "index/text_store.h"

namespace dov {

namespace {

constexpr char kFileName[] = "index.dat";
constexpr std::size_t kDescriptionStart = 15;  // position of the first character

std::string_view DescriptionTextOf(std::string_view record) {
  return record.size() < kDescriptionStart ? std::string_view{}
                                           : record.substr(kDescriptionStart - 1);
}

void ReadRecords(DosFiles& files, DescriptionRecords& table, Steps& steps) {
  files.OpenInput(kFileName);
  steps.ServiceTraps();
  table.recordCount = 0;
  steps.ServiceTraps();
  Text line;
  while (!files.AtEnd()) {
    files.ReadLine(line);
    InTextStore([&] { table.records.Set(table.recordCount + 1, line); });
    steps.ServiceTraps();
    ++table.recordCount;
    steps.ServiceTraps();
    if ((table.recordCount + 1) % 15 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
  files.Close();
  steps.ServiceTraps();
}

void MergeDescriptions(const DescriptionRecords& table, EntryTable& entries, Steps& steps) {
  const TextColumn& records = table.records;
  const std::int64_t recordCount = table.recordCount;
  if (recordCount > column_limits::kMaxSlot) Raise(err::kOutOfStringSpace);

  LastRecordIndex lastRecord = InTextStore([&] { return LastRecordIndex(recordCount); });
  for (std::int64_t n = 1; n <= recordCount; ++n) {
    lastRecord.Add(DescriptionKey::Of(records.at(n)), static_cast<std::uint32_t>(n));
    steps.ServiceTraps();
  }
  // Where the description of each record went, once an entry has taken it.
  constexpr std::uint32_t kNotYet = 0xFFFFFFFFu;
  PodArray<SparseTextColumn::Stored> given;
  InTextStore([&] {
    given.resize(static_cast<std::size_t>(recordCount) + 1);
    for (std::size_t n = 0; n < given.size(); ++n) given[n].length = kNotYet;
  });

  const std::int64_t limit = entries.entryCount;
  for (std::int64_t k = 1; k <= limit; ++k) {
    const std::string_view entryText = entries.entryText.at(k);
    if (!entryText.empty()) {
      const std::uint32_t found = lastRecord.Find(DescriptionKey::Of(entryText));
      if (found != 0) {
        SparseTextColumn::Stored& stored = given[found];
        InTextStore([&] {
          if (stored.length == kNotYet)
            stored = entries.description.Set(k, DescriptionTextOf(records.at(found)));
          else
            entries.description.Set(k, stored);
        });
      }
      steps.ServiceTraps();
    }
    if (k % 5 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
}

}  // namespace

void LoadDescriptions(DosFiles& files, DescriptionRecords& records, EntryTable& entries,
                      Steps& steps) {
  ReadRecords(files, records, steps);
  MergeDescriptions(records, entries, steps);
}

void AppendDescriptionRecord(DosFiles& files, std::string_view recordText) {
  files.AppendRecord(kFileName, recordText);
}

}  // namespace dov
