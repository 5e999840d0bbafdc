// index.dat: reading every record, merging the descriptions into the
// entries, and appending one record.
//
// The merge gives every entry the description text of the last record whose
// key equals the entry's key (DescriptionKey: the first 12 characters,
// blank-padded), even when that text is empty; an entry that no record
// matches keeps its empty description. It is done in two passes: one over
// the records into an index from key to the last record with that key, and
// one over the entries; the result is the same as comparing every entry with
// every record in file order. The descriptions are not copied: they are the
// ends of the records, which the description column borrows (all the
// records' texts stay while they are shown, even when the record table is
// freed), so entries that take the same record share its text. When more
// than half of the records' texts are shown by no entry (most of them were
// superseded by later records), the shown ones are copied once and the rest
// let go.
//
// Tables past their first capacities (more than 500 records, more than 500
// entries with a description) grow.
#include "index/description_file.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "index/description_key.h"
#include "index/text_store.h"

namespace dov {

namespace {

constexpr std::size_t kDescriptionStart = 15;  // position of the first character
constexpr std::size_t kRecordText = 68;
constexpr std::int64_t kRecordBytes = 70;

std::string_view DescriptionTextOf(std::string_view record) {
  return record.size() < kDescriptionStart ? std::string_view{}
                                           : record.substr(kDescriptionStart - 1);
}

void MergeDescriptions(const DescriptionRecords& table, EntryTable& entries, Steps& steps) {
  const TextColumn& records = table.records;
  const std::int64_t recordCount = table.recordCount;
  LastRecordIndex lastRecord = IndexLastRecords(table, steps);
  // A description is the end of its record, shown where the record is.
  SparseTextColumn& descriptions = entries.description;
  InTextStore([&] {
    descriptions.StopBorrowing();
    descriptions.Borrow(records.texts());
  });

  // The records that some entry shows, and the bytes of their texts.
  PodArray<std::uint64_t> shown;
  InTextStore([&] { shown.resize(static_cast<std::size_t>(recordCount) / 64 + 1); });
  std::size_t shownBytes = 0;

  // The key of every entry is taken kAhead entries before its search, and
  // that search started then; entry texts do not change during the merge.
  struct Ahead {
    DescriptionKey key;
    std::uint64_t hash = 0;
    bool empty = true;
  };
  constexpr std::int64_t kAhead = 16;
  std::array<Ahead, kAhead> ahead;
  const std::int64_t limit = entries.entryCount;
  const auto lookAhead = [&](std::int64_t k) {
    Ahead& a = ahead[static_cast<std::size_t>(k % kAhead)];
    const std::string_view text = entries.entryText.at(k);
    a.empty = text.empty();
    if (a.empty) return;
    a.key = DescriptionKey::Of(text);
    a.hash = LastRecordIndex::Hash(a.key);
    lastRecord.Prefetch(a.hash);
  };
  for (std::int64_t k = 1; k <= limit && k <= kAhead; ++k) lookAhead(k);
  for (std::int64_t k = 1; k <= limit; ++k) {
    const Ahead entry = ahead[static_cast<std::size_t>(k % kAhead)];
    if (k + kAhead <= limit) lookAhead(k + kAhead);
    if (!entry.empty) {
      const std::uint32_t found = lastRecord.Find(entry.key, entry.hash);
      if (found != 0) {
        const std::string_view text = DescriptionTextOf(records.at(found));
        std::uint64_t& bits = shown[found / 64];
        if (!(bits & (std::uint64_t{1} << (found % 64)))) {
          bits |= std::uint64_t{1} << (found % 64);
          shownBytes += text.size();
        }
        const std::uint32_t offset =
            records.offsetOf(found) +
            static_cast<std::uint32_t>(records.at(found).size() - text.size());
        InTextStore(
            [&] { descriptions.SetBorrowed(k, offset, static_cast<std::uint32_t>(text.size())); });
      }
      steps.ServiceTraps();
    }
    if (k % 5 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
  // Most records superseded by later ones: only the shown texts are kept.
  lastRecord = LastRecordIndex(0);
  if (2 * shownBytes < records.byteCount()) InTextStore([&] { descriptions.StopBorrowing(); });
}

}  // namespace

std::string DescriptionFilePath(const Drive& drive) {
  std::string path = drive.CurrentDosPath();
  if (path.back() != '\\') path += '\\';
  return path + "INDEX.DAT";
}

void ReadDescriptionRecords(DosFiles& files, DescriptionRecords& table, Steps& steps,
                            RecordTally* tally) {
  files.OpenInput(kDescriptionFileName);
  steps.ServiceTraps();
  table.recordCount = 0;
  steps.ServiceTraps();
  Text line;
  std::int64_t lineStart = 0;
  while (!files.AtEnd()) {
    files.ReadLine(line);
    InTextStore([&] { table.records.Set(table.recordCount + 1, line); });
    steps.ServiceTraps();
    ++table.recordCount;
    steps.ServiceTraps();
    if (tally) {
      const DosFiles::InputTally after = files.inputTally();
      const std::int64_t taken = after.bytesTaken - lineStart;
      const bool whole = after.lineEnded && line.size() == kRecordText && taken == kRecordBytes;
      ++(whole ? tally->wholeRecords : tally->otherLines);
      tally->tornTailBytes = after.lineEnded || line.empty() ? 0 : taken;
      lineStart = after.bytesTaken;
    }
    if ((table.recordCount + 1) % 15 == 0) steps.ProgressStep();
    steps.ServiceTraps();
  }
  if (tally) {
    const DosFiles::InputTally after = files.inputTally();
    tally->nulsDropped = after.nulsDropped;
    tally->endMarkAt = after.endMark ? after.bytesTaken : -1;
  }
  files.Close();
  steps.ServiceTraps();
}

LastRecordIndex IndexLastRecords(const DescriptionRecords& table, Steps& steps) {
  if (table.recordCount > column_limits::kMaxSlot) Raise(err::kOutOfStringSpace);
  LastRecordIndex index = InTextStore([&] { return LastRecordIndex(table.recordCount); });
  for (std::int64_t n = 1; n <= table.recordCount; ++n) {
    index.Add(DescriptionKey::Of(table.records.at(n)), static_cast<std::uint32_t>(n));
    steps.ServiceTraps();
  }
  return index;
}

void LoadDescriptions(DosFiles& files, DescriptionRecords& records, EntryTable& entries,
                      Steps& steps) {
  ReadDescriptionRecords(files, records, steps);
  MergeDescriptions(records, entries, steps);
}

void AppendDescriptionRecord(DosFiles& files, std::string_view recordText) {
  files.AppendRecord(kDescriptionFileName, recordText);
}

}  // namespace dov
