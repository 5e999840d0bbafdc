// Compaction. The records are read by the run's own line reader (see
// description_survey.h) and the last record of every key is written back
// with CR LF, in file order. Written so, each reads back as the same text:
// a text holds no byte 0 and no byte 26, every CR in it follows a LF, and
// it never ends in a LF, since its line was ended by a CR (a line that the
// end of the file ends is a torn tail, which is refused). So every entry
// finds the same last record of its key, with the same text.
//
// The new file is written beside the old one under a hidden name (names
// beginning with "." are never listed), flushed to the disk, renamed over
// the old one, and the folder flushed, all while the old file is locked:
// an append waiting for that lock finds the name given to the new file and
// appends there. A new file left behind by a compaction that was killed is
// removed by the next one. A file already in its compacted form is not
// written again. The new file's permissions are the ones a new file gets.
#include "index/description_compaction.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string>

#include "index/description_survey.h"
#include "index/text_store.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/file_ops.h"
#include "platform/pc/dos_error.h"

namespace dov {

namespace {

constexpr char kFileName[] = "index.dat";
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

// The new file, made empty; one left by a compaction that was cut short is
// removed first, as long as it is a plain file of one name. A failure names
// the new file.
std::unique_ptr<HostFile> MakeNewFile(FileSystem& fs, const HostPath& path,
                                      const std::string& dosPath) try {
  std::unique_ptr<HostFile> file;
  int e = fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, file);
  if (e == EEXIST) {
    HostStat st;
    if (fs.Stat(path, st) != 0 || st.kind != HostKind::kFile || st.links > 1)
      Raise(err::kPathFileAccess);
    if (const int r = fs.Remove(path)) RaiseHostError(r);
    e = fs.OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, file);
  }
  if (e != 0) RaiseHostError(e);
  return file;
} catch (DosError& error) {
  if (error.fileName().empty()) error.SetFileName(dosPath);
  throw;
}

bool SameBytes(HostFile& file, const std::string& bytes) {
  std::string old(bytes.size(), '\0');
  std::size_t done = 0;
  while (done < old.size()) {
    std::size_t got = 0;
    if (file.ReadAt(old.data() + done, old.size() - done, static_cast<std::int64_t>(done), got) !=
            0 ||
        got == 0)
      return false;
    done += got;
  }
  return old == bytes;
}

}  // namespace

Compaction CompactDescriptions(DosFiles& files, const Drive& drive) {
  Compaction result;
  FileSystem& fs = drive.fileSystem();
  result.dosPath = DosPathOf(fs, drive.current());
  if (result.dosPath.back() != '\\') result.dosPath += '\\';
  result.dosPath += "INDEX.DAT";
  std::unique_ptr<HostFile> held;
  try {
    held = OpenDosFile(drive, kFileName, O_RDONLY, true);
    LockExclusive(*held);
    HostStat st;
    if (const int e = held->Stat(st)) RaiseHostError(e);
    if (st.links > 1) Raise(err::kPathFileAccess);
  } catch (DosError& error) {
    if (error.fileName().empty()) error.SetFileName(result.dosPath);
    throw;
  }

  DescriptionSurvey survey;
  SurveyDescriptions(files, drive, survey);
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
      if (!survey.lastOfKey[static_cast<std::size_t>(n)]) continue;
      bytes.append(survey.records.records.at(n));
      bytes.append("\r\n");
      ++result.kept;
    }
  });
  result.newBytes = static_cast<std::int64_t>(bytes.size());
  survey = DescriptionSurvey{};
  if (result.newBytes == result.oldBytes && SameBytes(*held, bytes)) return result;

  const HostPath oldPath = drive.Resolve(kFileName).components;
  HostPath newPath = oldPath;
  newPath.back() = kNewName;
  const HostPath folder(oldPath.begin(), oldPath.end() - 1);
  try {
    std::unique_ptr<HostFile> file = MakeNewFile(fs, newPath, DosPathOfFile(fs, folder, kNewName));
    try {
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
