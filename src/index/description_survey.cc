// The survey of index.dat. The lines are those of the file services' line
// reader, the one the run's load uses, so the records are the run's records
// byte for byte; what the reader drops or leaves unread is counted from its
// tally of the bytes it has taken. A record is whole when its line is 68
// characters, ended by CR LF, with no byte 0 in it. A torn tail is a last
// line that the end of the file or a byte 26 ends instead of a CR: the bytes
// of a record whose writing was cut short, which the next record appended
// would join.
#include "index/description_survey.h"

#include <algorithm>

#include "index/description_key.h"
#include "index/last_record_index.h"
#include "index/text_store.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_ops.h"

namespace dov {

namespace {

constexpr char kFileName[] = "index.dat";
constexpr std::size_t kRecordText = 68;
constexpr std::int64_t kRecordBytes = 70;

}  // namespace

void SurveyDescriptions(DosFiles& files, const Drive& drive, DescriptionSurvey& survey) {
  DescriptionRecords& table = survey.records;
  files.OpenInput(kFileName);
  table.recordCount = 0;
  Text line;
  std::int64_t lineStart = 0;
  DosFiles::InputTally tally;
  while (!files.AtEnd()) {
    files.ReadLine(line);
    const DosFiles::InputTally after = files.inputTally();
    const std::int64_t taken = after.bytesTaken - lineStart;
    const bool whole = after.lineEnded && line.size() == kRecordText && taken == kRecordBytes;
    ++(whole ? survey.wholeRecords : survey.otherLines);
    survey.tornTailBytes = after.lineEnded ? 0 : taken;
    InTextStore([&] { table.records.Set(table.recordCount + 1, line); });
    ++table.recordCount;
    lineStart = after.bytesTaken;
  }
  tally = files.inputTally();
  files.Close();
  survey.nulsDropped = tally.nulsDropped;

  const Drive::Resolved r = drive.Resolve(kFileName);
  HostStat st;
  if (const int e = drive.fileSystem().Stat(r.components, st)) RaiseHostError(e);
  survey.fileBytes = st.size;
  survey.links = st.links;
  survey.dosPath = DosPathOf(drive.fileSystem(), drive.current());
  if (survey.dosPath.back() != '\\') survey.dosPath += '\\';
  survey.dosPath += "INDEX.DAT";
  if (tally.endMark) {
    survey.endMarkAt = tally.bytesTaken;
    survey.bytesAfterEndMark = std::max<std::int64_t>(0, st.size - tally.bytesTaken - 1);
  }

  const std::int64_t count = table.recordCount;
  LastRecordIndex last = InTextStore([&] { return LastRecordIndex(count); });
  for (std::int64_t n = 1; n <= count; ++n)
    last.Add(DescriptionKey::Of(table.records.at(n)), static_cast<std::uint32_t>(n));
  InTextStore([&] { survey.lastOfKey.resize(static_cast<std::size_t>(count) + 1); });
  survey.superseded = 0;
  for (std::int64_t n = 1; n <= count; ++n) {
    const bool isLast = last.Find(DescriptionKey::Of(table.records.at(n))) == n;
    survey.lastOfKey[static_cast<std::size_t>(n)] = isLast ? 1 : 0;
    if (!isLast) ++survey.superseded;
  }
}

std::int64_t UnmatchedRecords(const DescriptionSurvey& survey, const EntryTable& entries) {
  const DescriptionRecords& table = survey.records;
  const std::int64_t count = table.recordCount;
  LastRecordIndex last = InTextStore([&] { return LastRecordIndex(count); });
  for (std::int64_t n = 1; n <= count; ++n)
    last.Add(DescriptionKey::Of(table.records.at(n)), static_cast<std::uint32_t>(n));
  // A key is matched when some entry finds the last record of it.
  PodArray<std::uint8_t> matched;
  InTextStore([&] { matched.resize(static_cast<std::size_t>(count) + 1); });
  for (std::int64_t k = 1; k < entries.entryCount; ++k) {
    const std::string_view text = entries.entryText.at(k);
    if (text.empty()) continue;
    if (const std::uint32_t found = last.Find(DescriptionKey::Of(text))) matched[found] = 1;
  }
  std::int64_t unmatched = 0;
  for (std::int64_t n = 1; n <= count; ++n)
    if (!matched[last.Find(DescriptionKey::Of(table.records.at(n)))]) ++unmatched;
  return unmatched;
}

}  // namespace dov
