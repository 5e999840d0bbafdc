// Compaction. The records are read by the run's own line reader (see
// description_survey.h) and the last record of every key is written back
// with CR LF, in file order. Written so, each reads back as the same text:
// a text holds no byte 0 and no byte 26, every CR in it follows a LF, and
// it never ends in a LF, since its line was ended by a CR (a last line with
// text that the end of the file ends is a torn tail, which is refused; one
// without text, bytes 0 alone, is an empty record). So every entry finds
// the same last record of its key, with the same text.
//
// The new file is written beside the old one under a hidden name (names
// beginning with "." are never listed), flushed to the disk, renamed over
// the old one, and the folder flushed, all while the old file is locked:
// an append waiting for that lock finds the name given to the new file and
// appends there. A file already in its compacted form is not written again.
//
// The new file takes the old one's owner, group and permissions as soon as
// it is made, before any record is in it; where that cannot be done the
// compaction fails and the old file stays. A new file left behind by a
// compaction that was killed is removed by the next one, but only when
// nothing is lost with it: when it is empty, or holds only records of the
// old file in their order, each with CR LF, the last one perhaps cut short
// (what a compaction of the file writes, as the file only grows between
// two compactions). Any other file of that name is refused (error 75,
// naming it) and left as it is.
#include "index/description_compaction.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "index/description_survey.h"
#include "index/text_store.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_ops.h"
#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr char kNewName[] = ".index.dat.compacting";

void WriteAll(HostFile& file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = 0;
    const int e =
        file.WriteAt(bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done), n);
    if (e != 0 || n == 0) RaiseHostError(e != 0 ? e : ENOSPC);
    done += n;
  }
}

// True when bytes are records of table in their order, each with CR LF,
// the last one perhaps cut short.
bool WrittenFromRecords(std::string_view bytes, const DescriptionRecords& table) {
  constexpr std::string_view kLineEnd = "\r\n";
  for (std::int64_t n = 1; n <= table.recordCount && !bytes.empty(); ++n) {
    const std::string_view text = table.records.at(n);
    const std::size_t common = std::min(bytes.size(), text.size());
    const std::string_view end = bytes.substr(common, kLineEnd.size());
    if (bytes.substr(0, common) != text.substr(0, common) || end != kLineEnd.substr(0, end.size()))
      continue;
    if (bytes.size() < text.size() + kLineEnd.size()) return true;  // cut short in this one
    bytes.remove_prefix(text.size() + kLineEnd.size());
  }
  return bytes.empty();
}

// True when the file at path is a new file that a compaction of these
// records left: a plain file of one name, of at most most bytes, that is
// empty or was written from the records.
bool LeftByCompaction(FileSystem& fs, const HostPath& path, const DescriptionRecords& records,
                      std::int64_t most) {
  HostStat st;
  if (fs.Stat(path, st) != 0 || st.kind != HostKind::kFile || st.links > 1 || st.size > most)
    return false;
  std::unique_ptr<HostFile> file;
  if (fs.OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, file) != 0) return false;
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  std::size_t got = 0;
  for (std::size_t done = 0; done < bytes.size(); done += got)
    if (file->ReadAt(bytes.data() + done, bytes.size() - done, static_cast<std::int64_t>(done),
                     got) != 0 ||
        got == 0)
      return false;
  return WrittenFromRecords(bytes, records);
}

// The new file, made empty, after one that a compaction left is removed. A
// failure names the new file.
std::unique_ptr<HostFile> MakeNewFile(FileSystem& fs, const HostPath& path,
                                      const DescriptionSurvey& survey,
                                      const std::string& dosPath) try {
  std::unique_ptr<HostFile> file;
  int e = fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, file);
  if (e == EEXIST) {
    const std::int64_t most = survey.fileBytes + 2 * survey.records.recordCount;
    if (!InTextStore([&] { return LeftByCompaction(fs, path, survey.records, most); })) {
      DosError refused(err::kPathFileAccess);
      refused.SetFileName(dosPath);
      throw refused;
    }
    if (const int r = fs.Remove(path)) RaiseHostError(r);
    e = fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, file);
  }
  if (e != 0) RaiseHostError(e);
  return file;
} catch (DosError& error) {
  if (error.fileName().empty()) error.SetFileName(dosPath);
  throw;
}

}  // namespace

Compaction CompactDescriptions(DosFiles& files, const Drive& drive, Steps& steps) {
  Compaction result;
  FileSystem& fs = drive.fileSystem();
  result.dosPath = DescriptionFilePath(drive);
  std::unique_ptr<HostFile> held;
  HostStat old;
  try {
    held = OpenDosFile(drive, kDescriptionFileName, O_RDONLY, true);
    LockExclusive(*held);
    if (const int e = held->Stat(old)) RaiseHostError(e);
    if (old.links > 1) Raise(err::kPathFileAccess);
  } catch (DosError& error) {
    if (error.fileName().empty()) error.SetFileName(result.dosPath);
    throw;
  }

  DescriptionSurvey survey;
  SurveyDescriptions(files, drive, steps, survey);
  result.records = survey.records.recordCount;
  result.oldBytes = survey.fileBytes;
  result.unreadBytes = survey.bytesAfterEndMark + (survey.endMarkAt >= 0 ? 1 : 0);
  result.nulsDropped = survey.nulsDropped;
  if (survey.tornTailBytes > 0) {
    result.tornTailBytes = survey.tornTailBytes;
    return result;
  }

  std::string bytes;
  InTextStore([&] {
    for (std::int64_t n = 1; n <= survey.records.recordCount; ++n) {
      if (!survey.LastOfKey(n)) continue;
      bytes.append(survey.records.records.at(n));
      bytes.append("\r\n");
      ++result.kept;
    }
  });
  result.newBytes = static_cast<std::int64_t>(bytes.size());
  // Every record kept, every line ended by CR LF, nothing dropped: the same bytes.
  if (result.kept == result.records && result.newBytes == result.oldBytes &&
      result.nulsDropped == 0 && result.unreadBytes == 0)
    return result;

  const HostPath oldPath = drive.Resolve(kDescriptionFileName).components;
  HostPath newPath = oldPath;
  newPath.back() = kNewName;
  const HostPath folder(oldPath.begin(), oldPath.end() - 1);
  try {
    std::unique_ptr<HostFile> file =
        MakeNewFile(fs, newPath, survey, DosPathOfFile(fs, folder, kNewName));
    survey = DescriptionSurvey{};
    try {
      // Owner first: a change of owner may clear the set-user-ID bits.
      if (const int e = file->SetOwner(old.owner, old.group)) RaiseHostError(e);
      if (const int e = file->SetMode(old.mode)) RaiseHostError(e);
      WriteAll(*file, bytes);
      if (const int e = file->Sync(); e != 0 && e != EINVAL) RaiseHostError(e);
      file.reset();
      if (const int e = fs.Rename(newPath, oldPath)) RaiseHostError(e);
    } catch (...) {
      file.reset();
      fs.Remove(newPath);
      throw;
    }
    result.rewritten = true;
    // The rename is done: a folder that cannot be flushed (EINVAL) is left to the system.
    if (const int e = fs.SyncFolder(folder); e != 0 && e != EINVAL && e != ENOTSUP)
      RaiseHostError(e);
  } catch (DosError& error) {
    if (error.fileName().empty()) error.SetFileName(result.dosPath);
    throw;
  }
  return result;
}

}  // namespace dov
