// The file services on channel 1.
//
// Choices made here:
//  - Opening a file while another one is open on the channel closes the
//    first one. AppendRecord does the same.
//  - Input is read in blocks of 64 KiB; bytes by position come from a cache
//    of one 64 KiB block. A byte past the end of the file reads as 0; a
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
//    unread. AppendRecord holds an exclusive lock, writes the record in one
//    write, and flushes it to the disk; a write that fails or falls short
//    puts back the old bytes and length before the error (61 for a full
//    disk) is raised. OpenAppend holds the lock until Close, and a failed
//    write there likewise puts the file back as it was at the open.
//  - Only plain files can be opened: a pipe or a device is error 75, as is
//    a symbolic link (it is never followed).
//  - A failed allocation of text is error 14.
#include "platform/dos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/dos/file_ops.h"
#include "platform/host/host_open.h"

namespace dov {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kLongestLine = kMaxText - 1;  // 32766
constexpr int kBadFileNumber = 52;                  // no file open on the channel
constexpr int kBadFileMode = 54;                    // open in another mode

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

}  // namespace

struct DosFiles::Impl {
  Mode mode = Mode::kClosed;
  int fd = -1;

  // Input, and the block cache of bytes by position.
  std::vector<char> block;
  std::size_t pos = 0;  // next byte of the block (input)
  std::size_t len = 0;  // bytes in the block
  bool atFileEnd = false;
  bool endMarkSeen = false;
  std::int64_t blockStart = -1;  // file offset of the block (random)

  // Output and appending.
  std::int64_t writePos = 0;  // where the next line goes
  AppendPoint appendAt;

  void Reset() {
    if (fd >= 0) ::close(fd);
    *this = Impl{};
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
    ssize_t n;
    do {
      n = ::read(fd, block.data(), kBlock);
    } while (n < 0 && errno == EINTR);
    if (n < 0) RaiseHostError(errno);
    pos = 0;
    len = static_cast<std::size_t>(n);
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
        WriteAtAppendPoint(fd, at, std::move(bytes));
      } catch (const DosError&) {
        RestoreAppendPoint(fd, appendAt);
        throw;
      }
      writePos += length;
      return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, writePos);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) RaiseHostError(n < 0 ? errno : ENOSPC);
      done += static_cast<std::size_t>(n);
      writePos += n;
    }
  }
};

DosFiles::DosFiles(Drive& drive) : impl_(std::make_unique<Impl>()), drive_(drive) {}

DosFiles::~DosFiles() { Close(); }

bool DosFiles::IsOpen() const { return impl_->mode != Mode::kClosed; }

void DosFiles::Close() { impl_->Reset(); }

void DosFiles::OpenInput(std::string_view name) {
  Close();
  Impl& f = *impl_;
  f.fd = OpenDosFile(drive_, name, O_RDONLY, true);
  f.mode = Mode::kInput;
}

bool DosFiles::AtEnd() {
  Impl& f = *impl_;
  f.Expect(Mode::kInput);
  if (f.endMarkSeen) return true;
  const int c = f.Peek();
  if (c == 26) f.endMarkSeen = true;
  return c < 0 || c == 26;
}

Text DosFiles::ReadLine() {
  Text text;
  ReadLine(text);
  return text;
}

void DosFiles::ReadLine(Text& text) {
  Impl& f = *impl_;
  f.Expect(Mode::kInput);
  text.clear();
  if (f.endMarkSeen) return;
  try {
    bool afterLf = false;  // the last byte of the text is a LF
    while (f.Fill()) {
      // Take the bytes up to the next one with a meaning in one go.
      const char* data = f.block.data();
      std::size_t i = f.pos;
      while (i < f.len) {
        const char c = data[i];
        if (c == 13 || c == 10 || c == 26 || c == 0) break;
        ++i;
      }
      if (i > f.pos) {
        if (text.size() + (i - f.pos) > kLongestLine) Raise(err::kIllegalFunctionCall);
        text.append(data + f.pos, i - f.pos);
        afterLf = false;
        f.pos = i;
        continue;
      }
      const char c = data[f.pos];
      if (c == 26) {
        f.endMarkSeen = true;
        break;
      }
      ++f.pos;
      if (c == 0) continue;
      if (c == 13 && !afterLf) {
        if (f.Peek() == 10) ++f.pos;
        break;
      }
      if (text.size() + 1 > kLongestLine) Raise(err::kIllegalFunctionCall);
      text.push_back(c);
      afterLf = c == 10;
    }
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfStringSpace);
  }
}

void DosFiles::OpenOutput(std::string_view name) {
  Close();
  Impl& f = *impl_;
  f.fd = OpenDosFile(drive_, name, O_WRONLY | O_CREAT | O_TRUNC, true);
  f.mode = Mode::kOutput;
}

void DosFiles::OpenAppend(std::string_view name) {
  Close();
  Impl& f = *impl_;
  FdCloser fd(OpenDosFile(drive_, name, O_RDWR | O_CREAT, true));
  LockExclusive(fd.get());
  f.appendAt = FindAppendPoint(fd.get());
  f.writePos = f.appendAt.position;
  f.fd = fd.release();
  f.mode = Mode::kAppend;
}

void DosFiles::WriteLine(std::string_view text) {
  Impl& f = *impl_;
  if (f.mode != Mode::kAppend) f.Expect(Mode::kOutput);
  std::string bytes = LineBytes(text);
  f.Write(std::move(bytes));
}

void DosFiles::AppendRecord(std::string_view name, std::string_view text) {
  Close();
  std::string bytes = LineBytes(text);
  FdCloser fd(OpenDosFile(drive_, name, O_RDWR | O_CREAT, true));
  LockExclusive(fd.get());
  const AppendPoint at = FindAppendPoint(fd.get());
  WriteAtAppendPoint(fd.get(), at, std::move(bytes));
  if (::fsync(fd.get()) != 0) {
    const int e = errno;
    if (e != EINVAL && e != EROFS) {  // EINVAL: a file that cannot be synced
      RestoreAppendPoint(fd.get(), at);
      RaiseHostError(e);
    }
  }
}

void DosFiles::OpenRandom(std::string_view name) {
  Close();
  Impl& f = *impl_;
  const Drive::Resolved r = drive_.Resolve(name);
  if (r.exists) {
    f.fd = OpenDosFile(drive_, name, O_RDONLY, true);
  } else {
    try {
      f.fd = OpenDosFile(drive_, name, O_RDWR | O_CREAT | O_EXCL, true);
    } catch (const DosError&) {
      // Made by someone else meanwhile: read it as it is.
      if (!drive_.Resolve(name).exists) throw;
      f.fd = OpenDosFile(drive_, name, O_RDONLY, true);
    }
  }
  f.mode = Mode::kRandom;
}

std::int64_t DosFiles::Length() const {
  const Impl& f = *impl_;
  if (f.mode == Mode::kClosed) Raise(kBadFileNumber);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) RaiseHostError(errno);
  return st.st_size;
}

std::uint8_t DosFiles::ReadByte(std::int64_t r) {
  Impl& f = *impl_;
  f.Expect(Mode::kRandom);
  if (r < 1) Raise(err::kIllegalFunctionCall);
  const std::int64_t offset = r - 1;
  if (f.blockStart < 0 || offset < f.blockStart ||
      offset >= f.blockStart + static_cast<std::int64_t>(f.len)) {
    if (f.block.size() < kBlock) f.block.resize(kBlock);
    const std::int64_t start = offset - offset % static_cast<std::int64_t>(kBlock);
    ssize_t n;
    do {
      n = ::pread(f.fd, f.block.data(), kBlock, start);
    } while (n < 0 && errno == EINTR);
    if (n < 0) RaiseHostError(errno);
    f.blockStart = start;
    f.len = static_cast<std::size_t>(n);
    if (offset >= start + n) return 0;  // past the end
  }
  return static_cast<std::uint8_t>(f.block[static_cast<std::size_t>(offset - f.blockStart)]);
}

void DosFiles::ReadBytes(std::int64_t r, char* out, std::size_t size) {
  Impl& f = *impl_;
  f.Expect(Mode::kRandom);
  if (r < 1) Raise(err::kIllegalFunctionCall);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(f.fd, out + done, size - done, r - 1 + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseHostError(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::fill(out + done, out + size, '\0');  // past the end
}

void DosFiles::Delete(std::string_view name) { DeleteDosFile(drive_, name); }

}  // namespace dov
