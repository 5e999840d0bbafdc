// The file services on channel 1.
//
// Choices made here:
//  - Opening a file while another one is open on the channel closes the
//    first one. AppendRecord does the same.
//  - Input is read in blocks of 64 KiB; bytes by position are read straight
//    from the file, as many as are asked for at once (the listing reader
//    asks for 1 MiB). A byte past the end of the file reads as 0; a
//    position below 1 is error 5.
//  - A byte 0 between a LF and a CR does not part them: the CR still
//    follows the LF and stays in the text. After a line-ending CR only the
//    very next byte is looked at for its LF.
//  - Each line written is one write, so Close never fails and a full disk
//    is reported by the WriteLine that meets it.
//  - Appending (OpenAppend, AppendRecord) writes over the first byte 26 among
//    the last 128 bytes. When the new bytes end before the file's old end
//    (bytes followed that 26), a byte 26 is written right after them: the
//    file keeps its length and what lay behind the old end mark stays
//    unread. AppendRecord writes a line end before the record when the
//    bytes before the append position, read by the input's own line
//    reader, leave a line with text open: CR LF, or CR CR LF when that
//    text ends in a LF (a CR right after it would be text). It holds an
//    exclusive lock, writes the record in one write, and flushes it to
//    the disk; a write that fails or falls short puts back the old bytes
//    and length before the error (61 for a full disk) is raised.
//    OpenAppend holds the lock until Close, and a failed write there
//    likewise puts the file back as it was at the open. Once the lock is
//    taken, both look whether the name still gives the file they opened:
//    when another file has been renamed over it meanwhile (a compaction),
//    they let it go and open and lock the new one instead.
//  - Only plain files can be opened: a pipe or a device is error 75, as is
//    a symbolic link (it is never followed, but for reading a file of the
//    operator's layout, Drive::AllowLinks). A file opened for output is cut,
//    and one opened for appending written to, only once it is known to be a
//    plain file with no second hard link (one is error 75), so the bytes it
//    shares with another name stay.
//  - A failed allocation of text is error 14.
//  - An error raised by a public method names its file: the name given, or
//    the file open on the channel, as a full DOS path in capitals, the
//    folders by their short names ("C:\KESTRUM\USERS\INDEX.DAT"). The folder
//    is the one current when the name was given; the file's own name is the
//    name as given, not looked up.
#include "platform/dos/dos_files.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos/dos_path.h"
#include "platform/dos/file_ops.h"

namespace dov {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kLongestLine = kMaxText - 1;  // 32766
constexpr int kBadFileNumber = 52;                  // no file open on the channel
constexpr int kBadFileMode = 54;                    // open in another mode

bool EndsText(char c) { return c == 13 || c == 10 || c == 26 || c == 0; }

// The first byte in [from, end) that ends a line's text (CR, LF, 26, 0), or
// end.
std::size_t TextEnd(const char* data, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(13);
  const __m128i lf = _mm_set1_epi8(10);
  const __m128i mark = _mm_set1_epi8(26);
  const __m128i nul = _mm_setzero_si128();
  while (end - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, mark), _mm_cmpeq_epi8(v, nul)));
    if (const int mask = _mm_movemask_epi8(hit); mask != 0)
      return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    from += 16;
  }
#endif
  while (from < end && !EndsText(data[from])) ++from;
  return from;
}

enum class Mode { kClosed, kInput, kOutput, kAppend, kRandom };

// A line as it goes to a file: the text and CR LF.
std::string LineBytes(std::string_view text) {
  std::string bytes;
  try {
    bytes.reserve(text.size() + 2);
    bytes.append(text);
    bytes.append("\r\n");
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfStringSpace);
  }
  return bytes;
}

enum class LineEnd { kCr, kEndMark, kNoMoreBytes };

// Reads the rest of a line by the reading rules into text, from a source of
// bytes: block.data() with the bytes from pos to len, Fill() true when a
// byte is waiting (it may read the next block), Peek() the next byte or -1.
// afterLf says whether the last byte of the text is a LF, before and after.
// The one reader of text lines: of an input file, and of the bytes before
// the point where a record is appended.
template <typename Source>
[[gnu::always_inline]] inline LineEnd ReadTextLine(Source& f, Text& text, bool& afterLf,
                                                   std::int64_t& nulsDropped) try {
  while (f.Fill()) {
    // Take the bytes up to the next one with a meaning in one go.
    const char* data = f.block.data();
    const std::size_t i = TextEnd(data, f.pos, f.len);
    if (i > f.pos) {
      if (text.size() + (i - f.pos) > kLongestLine) Raise(err::kIllegalFunctionCall);
      text.append(data + f.pos, i - f.pos);
      afterLf = false;
      f.pos = i;
      continue;
    }
    const char c = data[f.pos];
    if (c == 26) return LineEnd::kEndMark;
    ++f.pos;
    if (c == 0) {
      ++nulsDropped;
      continue;
    }
    if (c == 13 && !afterLf) {
      if (f.Peek() == 10) ++f.pos;
      return LineEnd::kCr;
    }
    if (text.size() + 1 > kLongestLine) Raise(err::kIllegalFunctionCall);
    text.push_back(c);
    afterLf = c == 10;
  }
  return LineEnd::kNoMoreBytes;
} catch (const std::bad_alloc&) {
  Raise(err::kOutOfStringSpace);
}

// Bytes in memory as a source for ReadTextLine.
struct ByteSource {
  std::string block;
  std::size_t pos = 0;
  std::size_t len = 0;
  bool Fill() const { return pos < len; }
  int Peek() const { return pos < len ? static_cast<std::uint8_t>(block[pos]) : -1; }
};

// What must be written at position, before a record, so that the reader
// takes the record as a line of its own: nothing when the line there has no
// text yet (the start of the file, or a CR that ended a line, with its LF,
// and any bytes 0 after it); else a line end, CR LF, or CR CR LF when the
// text ends in a LF (a CR right after that LF would stay in the text).
std::string_view LineEndBefore(HostFile& file, std::int64_t position) {
  // Back to the last byte before position that is neither CR, LF nor 0:
  // the reader is then inside a line with text and after no LF. From there
  // the reader itself is run on the bytes up to position.
  constexpr std::int64_t kStep = 4096;
  ByteSource tail;
  bool text = false;  // a line with text goes on where the tail starts
  for (std::int64_t from = position; from > 0 && !text;) {
    const std::int64_t n = std::min(kStep, from);
    from -= n;
    std::string chunk(static_cast<std::size_t>(n), '\0');
    std::size_t got = 0;
    for (std::size_t done = 0; done < chunk.size(); done += got) {
      if (const int e = file.ReadAt(chunk.data() + done, chunk.size() - done,
                                    from + static_cast<std::int64_t>(done), got))
        RaiseHostError(e);
      if (got == 0) Raise(err::kDeviceIo);  // cut short meanwhile
    }
    std::size_t i = chunk.size();
    while (i > 0 && (chunk[i - 1] == 13 || chunk[i - 1] == 10 || chunk[i - 1] == 0)) --i;
    text = i > 0;
    tail.block.insert(0, chunk, i);
  }
  tail.len = tail.block.size();
  Text line;
  bool afterLf = false;
  std::int64_t nuls = 0;
  while (ReadTextLine(tail, line, afterLf, nuls) == LineEnd::kCr) {
    text = false;
    afterLf = false;
    line.clear();
  }
  if (!text && line.empty()) return {};
  return afterLf ? "\r\r\n" : "\r\n";
}

// The full DOS path of a name given relative to folder (host names below
// the root), or from the root.
std::string DosPathOfFile(const Drive& drive, const std::vector<std::string>& folder,
                          std::string_view name) {
  return DosPathOfFile(drive.fileSystem(), folder, name);
}

// Opens a file for appending, made when missing, and locks it. A file that
// was renamed over the name while the lock was awaited is let go and the
// one the name now gives is taken instead.
std::unique_ptr<HostFile> OpenLockedForAppend(const Drive& drive, std::string_view name) {
  constexpr int kTries = 100;
  for (int tries = 1;; ++tries) {
    std::unique_ptr<HostFile> file = OpenDosFileToAppend(drive, name);
    LockExclusive(*file);
    HostStat open;
    HostStat named;
    if (tries == kTries || file->Stat(open) != 0 ||
        drive.fileSystem().Stat(drive.Resolve(name).components, named) != 0 ||
        (open.device == named.device && open.inode == named.inode))
      return file;
  }
}

// Gives an error the name of the file it concerns, unless it has one.
void NameTheFile(DosError& error, const Drive& drive, const std::vector<std::string>& folder,
                 std::string_view name) {
  if (name.empty() || !error.fileName().empty()) return;
  try {
    error.SetFileName(DosPathOfFile(drive, folder, name));
  } catch (...) {
    // No memory for the name: the error goes on without it.
  }
}

}  // namespace

struct DosFiles::Impl {
  Mode mode = Mode::kClosed;
  std::unique_ptr<HostFile> file;
  // The open file's name and the folder it was opened in, for errors.
  std::string name;
  std::vector<std::string> folder;

  // Input.
  std::vector<char> block;
  std::size_t pos = 0;          // next byte of the block (input)
  std::size_t len = 0;          // bytes in the block
  std::int64_t blockStart = 0;  // the file offset of the block
  bool atFileEnd = false;
  bool endMarkSeen = false;
  std::int64_t nulsDropped = 0;
  bool lineEnded = false;

  // Output and appending.
  std::int64_t writePos = 0;  // where the next line goes
  AppendPoint appendAt;

  void Reset() { *this = Impl{}; }

  void Name(std::string_view given, const Drive& drive) {
    name = given;
    folder = drive.current();
  }

  void Expect(Mode wanted) const {
    if (mode == Mode::kClosed) Raise(kBadFileNumber);
    if (mode != wanted) Raise(kBadFileMode);
  }

  // True when a byte is waiting in the block.
  bool Fill() {
    if (pos < len) return true;
    if (atFileEnd) return false;
    if (block.size() < kBlock) block.resize(kBlock);
    blockStart += static_cast<std::int64_t>(len);
    std::size_t n = 0;
    if (const int e = file->Read(block.data(), kBlock, n)) RaiseHostError(e);
    pos = 0;
    len = n;
    if (n == 0) atFileEnd = true;
    return n > 0;
  }

  int Peek() {
    if (!Fill()) return -1;
    return static_cast<std::uint8_t>(block[pos]);
  }

  void Write(std::string bytes) {
    if (mode == Mode::kAppend) {
      AppendPoint at = appendAt;  // the old length, from where this line goes
      at.position = writePos;
      at.tail.clear();
      const std::int64_t length = static_cast<std::int64_t>(bytes.size());
      try {
        WriteAtAppendPoint(*file, at, std::move(bytes));
      } catch (const DosError&) {
        RestoreAppendPoint(*file, appendAt);
        throw;
      }
      writePos += length;
      return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      std::size_t n = 0;
      const int e = file->WriteAt(bytes.data() + done, bytes.size() - done, writePos, n);
      if (e != 0 || n == 0) RaiseHostError(e != 0 ? e : ENOSPC);
      done += n;
      writePos += static_cast<std::int64_t>(n);
    }
  }
};

DosFiles::DosFiles(Drive& drive) : impl_(std::make_unique<Impl>()), drive_(drive) {}

DosFiles::~DosFiles() { Close(); }

void DosFiles::Close() { impl_->Reset(); }

void DosFiles::OpenInput(std::string_view name) try {
  Close();
  Impl& f = *impl_;
  f.file = OpenDosFile(drive_, name, O_RDONLY, true);
  f.mode = Mode::kInput;
  f.Name(name, drive_);
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

bool DosFiles::AtEnd() try {
  Impl& f = *impl_;
  f.Expect(Mode::kInput);
  if (f.endMarkSeen) return true;
  const int c = f.Peek();
  if (c == 26) f.endMarkSeen = true;
  return c < 0 || c == 26;
} catch (DosError& error) {
  NameTheFile(error, drive_, impl_->folder, impl_->name);
  throw;
}

Text DosFiles::ReadLine() {
  Text text;
  ReadLine(text);
  return text;
}

void DosFiles::ReadLine(Text& text) try {
  Impl& f = *impl_;
  f.Expect(Mode::kInput);
  text.clear();
  f.lineEnded = false;
  if (f.endMarkSeen) return;
  bool afterLf = false;
  const LineEnd end = ReadTextLine(f, text, afterLf, f.nulsDropped);
  f.lineEnded = end == LineEnd::kCr;
  f.endMarkSeen = end == LineEnd::kEndMark;
} catch (DosError& error) {
  NameTheFile(error, drive_, impl_->folder, impl_->name);
  throw;
}

DosFiles::InputTally DosFiles::inputTally() const {
  const Impl& f = *impl_;
  InputTally tally;
  tally.bytesTaken = f.blockStart + static_cast<std::int64_t>(f.pos);
  tally.nulsDropped = f.nulsDropped;
  tally.lineEnded = f.lineEnded;
  tally.endMark = f.endMarkSeen;
  return tally;
}

void DosFiles::OpenOutput(std::string_view name) try {
  Close();
  Impl& f = *impl_;
  f.file = OpenDosFileToReplace(drive_, name);
  f.mode = Mode::kOutput;
  f.Name(name, drive_);
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

void DosFiles::OpenAppend(std::string_view name) try {
  Close();
  Impl& f = *impl_;
  std::unique_ptr<HostFile> file = OpenLockedForAppend(drive_, name);
  f.appendAt = FindAppendPoint(*file);
  f.writePos = f.appendAt.position;
  f.file = std::move(file);
  f.mode = Mode::kAppend;
  f.Name(name, drive_);
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

void DosFiles::WriteLine(std::string_view text) try {
  Impl& f = *impl_;
  if (f.mode != Mode::kAppend) f.Expect(Mode::kOutput);
  std::string bytes = LineBytes(text);
  f.Write(std::move(bytes));
} catch (DosError& error) {
  NameTheFile(error, drive_, impl_->folder, impl_->name);
  throw;
}

void DosFiles::AppendRecord(std::string_view name, std::string_view text) try {
  Close();
  std::string bytes = LineBytes(text);
  std::unique_ptr<HostFile> file = OpenLockedForAppend(drive_, name);
  const AppendPoint at = FindAppendPoint(*file);
  // A last line without a line end (a record cut short when a run was
  // killed while writing it, or one ended by a LF alone) is ended first, so
  // that the new record is read as a record of its own.
  bytes.insert(0, LineEndBefore(*file, at.position));
  WriteAtAppendPoint(*file, at, std::move(bytes));
  if (const int e = file->Sync()) {
    if (e != EINVAL && e != EROFS) {  // EINVAL: a file that cannot be synced
      RestoreAppendPoint(*file, at);
      RaiseHostError(e);
    }
  }
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

void DosFiles::OpenRandom(std::string_view name) try {
  Close();
  Impl& f = *impl_;
  const Drive::Resolved r = drive_.Resolve(name);
  if (r.exists) {
    f.file = OpenDosFile(drive_, name, O_RDONLY, true);
  } else {
    try {
      f.file = OpenDosFile(drive_, name, O_RDWR | O_CREAT | O_EXCL, true);
    } catch (const DosError&) {
      // Made by someone else meanwhile: read it as it is.
      if (!drive_.Resolve(name).exists) throw;
      f.file = OpenDosFile(drive_, name, O_RDONLY, true);
    }
  }
  f.mode = Mode::kRandom;
  f.Name(name, drive_);
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

std::int64_t DosFiles::Length() const try {
  const Impl& f = *impl_;
  if (f.mode == Mode::kClosed) Raise(kBadFileNumber);
  HostStat st;
  if (const int e = f.file->Stat(st)) RaiseHostError(e);
  return st.size;
} catch (DosError& error) {
  NameTheFile(error, drive_, impl_->folder, impl_->name);
  throw;
}

void DosFiles::ReadBytes(std::int64_t r, char* out, std::size_t size) try {
  Impl& f = *impl_;
  f.Expect(Mode::kRandom);
  if (r < 1) Raise(err::kIllegalFunctionCall);
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = 0;
    if (const int e =
            f.file->ReadAt(out + done, size - done, r - 1 + static_cast<std::int64_t>(done), n))
      RaiseHostError(e);
    if (n == 0) break;
    done += n;
  }
  std::fill(out + done, out + size, '\0');  // past the end
} catch (DosError& error) {
  NameTheFile(error, drive_, impl_->folder, impl_->name);
  throw;
}

void DosFiles::Delete(std::string_view name) try {
  DeleteDosFile(drive_, name);
} catch (DosError& error) {
  NameTheFile(error, drive_, drive_.current(), name);
  throw;
}

}  // namespace dov
