// index.dat: reading every record, merging the descriptions into the
// entries, and appending one record.
//
// The merge gives every entry the description text of the last record whose
// key equals the entry's key (DescriptionKey: the first 12 characters,
// blank-padded), even when that text is empty; an entry that no record
// matches keeps its empty description. It is done in two passes: one over
// the records into an index from key to the last record with that key, and
// one over the entries; the result is the same as comparing every entry with
// every record in file order.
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
  while (!files.AtEnd()) {
    Text line = files.ReadLine();
    InTextStore([&] { table.records.slot(table.recordCount + 1) = std::move(line); });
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
  const TextTable& records = table.records;

  LastRecordIndex lastRecord =
      InTextStore([&] { return LastRecordIndex(records, table.recordCount); });
  for (std::int64_t n = 1; n <= table.recordCount; ++n) {
    lastRecord.Add(n);
    steps.ServiceTraps();
  }

  const std::int64_t limit = entries.entryCount;
  if (limit > 0)
    InTextStore([&] { entries.description.reserve(static_cast<std::size_t>(limit) + 1); });
  for (std::int64_t k = 1; k <= limit; ++k) {
    const Text& entryText = entries.entryText.at(k);
    if (!entryText.empty()) {
      const std::int64_t found = lastRecord.Find(DescriptionKey::Of(entryText));
      if (found != 0) {
        InTextStore(
            [&] { entries.description.slot(k) = Text(DescriptionTextOf(records.at(found))); });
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
