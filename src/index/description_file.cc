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

#include "app/program.h"
#include "app/progress_bar.h"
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

void ReadRecords(Program& program) {
  DosFiles& files = program.pc.files;
  ProgramState& state = program.state;

  files.OpenInput(kFileName);
  program.ServiceTraps();
  state.recordCount = 0;
  program.ServiceTraps();
  while (!files.AtEnd()) {
    Text line = files.ReadLine();
    InTextStore([&] { state.descriptionRecords.slot(state.recordCount + 1) = std::move(line); });
    program.ServiceTraps();
    ++state.recordCount;
    program.ServiceTraps();
    if ((state.recordCount + 1) % 15 == 0) DrawProgressStep(program);
    program.ServiceTraps();
  }
  files.Close();
  program.ServiceTraps();
}

void MergeDescriptions(Program& program) {
  ProgramState& state = program.state;
  const TextTable& records = state.descriptionRecords;

  LastRecordIndex lastRecord =
      InTextStore([&] { return LastRecordIndex(records, state.recordCount); });
  for (std::int64_t n = 1; n <= state.recordCount; ++n) {
    lastRecord.Add(n);
    program.ServiceTraps();
  }

  const std::int64_t limit = state.entries.entryCount;
  if (limit > 0)
    InTextStore([&] { state.entries.description.reserve(static_cast<std::size_t>(limit) + 1); });
  for (std::int64_t k = 1; k <= limit; ++k) {
    const Text& entryText = state.entries.entryText.at(k);
    if (!entryText.empty()) {
      const std::int64_t found = lastRecord.Find(DescriptionKey::Of(entryText));
      if (found != 0) {
        InTextStore([&] {
          state.entries.description.slot(k) = Text(DescriptionTextOf(records.at(found)));
        });
      }
      program.ServiceTraps();
    }
    if (k % 5 == 0) DrawProgressStep(program);
    program.ServiceTraps();
  }
}

}  // namespace

void LoadDescriptions(Program& program) {
  ReadRecords(program);
  MergeDescriptions(program);
}

void AppendDescriptionRecord(Program& program, std::string_view recordText) {
  program.pc.files.AppendRecord(kFileName, recordText);
}

}  // namespace dov
