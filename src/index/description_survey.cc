// The survey of index.dat. The records are those of the run's record
// reader, byte for byte; what the reader drops or leaves unread is counted
// from its tally of the bytes it has taken. A record is whole when its line
// is 68 characters, ended by CR LF, with no byte 0 in it. A torn tail is a
// last line with text that the end of the file or a byte 26 ends instead of
// a CR (a LF alone ends no line): a record whose writing was cut short, or
// a line added by other means, which a record appended next has to end.
#include "index/description_survey.h"

#include <algorithm>

#include "base/pod_array.h"
#include "index/description_key.h"
#include "index/text_store.h"
#include "platform/dos/file_ops.h"

namespace dov {

bool DescriptionSurvey::LastOfKey(std::int64_t n) const {
  return lastRecord.Find(DescriptionKey::Of(records.records.at(n))) == n;
}

void SurveyDescriptions(DosFiles& files, const Drive& drive, Steps& steps,
                        DescriptionSurvey& survey) {
  ReadDescriptionRecords(files, survey.records, steps, &survey);
  HostStat st;
  if (const int e = drive.fileSystem().Stat(drive.Resolve(kDescriptionFileName).components, st))
    RaiseHostError(e);
  survey.fileBytes = st.size;
  survey.links = st.links;
  if (survey.endMarkAt >= 0)
    survey.bytesAfterEndMark = std::max<std::int64_t>(0, st.size - survey.endMarkAt - 1);
  survey.lastRecord = IndexLastRecords(survey.records, steps);
  survey.superseded = 0;
  for (std::int64_t n = 1; n <= survey.records.recordCount; ++n)
    if (!survey.LastOfKey(n)) ++survey.superseded;
}

std::int64_t UnmatchedRecords(const DescriptionSurvey& survey, const EntryTable& entries) {
  const std::int64_t count = survey.records.recordCount;
  // A key is matched when some entry finds the last record of it.
  PodArray<std::uint8_t> matched;
  InTextStore([&] { matched.resize(static_cast<std::size_t>(count) + 1); });
  for (std::int64_t k = 1; k < entries.entryCount; ++k) {
    const std::string_view text = entries.entryText.at(k);
    if (text.empty()) continue;
    if (const std::uint32_t found = survey.lastRecord.Find(DescriptionKey::Of(text)))
      matched[found] = 1;
  }
  std::int64_t unmatched = 0;
  for (std::int64_t n = 1; n <= count; ++n)
    if (!matched[survey.lastRecord.Find(DescriptionKey::Of(survey.records.records.at(n)))])
      ++unmatched;
  return unmatched;
}

}  // namespace dov
