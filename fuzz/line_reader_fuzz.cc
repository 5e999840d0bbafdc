// The text line reader on a real file: the bytes are written to a file of
// a temporary drive and read back line by line.
//
// Checked for every input:
//  - no line holds byte 0;
//  - a CR in a line's text always comes directly after one or more LFs
//    (any other CR would have ended the line);
//  - the lines with their line ends, joined, are exactly the bytes before
//    the first 26 with the zeros left out: nothing past the first 26 is ever
//    read, nothing is lost, and a LF after an ending CR belongs to the line
//    end;
//  - a line of 32767 characters or more is error 5 and nothing else, and no
//    shorter line is refused.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos_files.h"
#include "platform/dos/drive.h"
#include "platform/host/real_file_system.h"
#include "platform/pc/dos_error.h"
#include "support/faulty_file_system.h"

namespace {

constexpr std::size_t kLongestLine = 32766;

[[noreturn]] void Fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "line_reader: %s (line %zu)\n", what, line);
  abort();
}

// One temporary drive for the whole fuzzing run, removed at exit.
struct Fixture {
  static std::filesystem::path MakeRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dovralin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root = MakeRoot();
  dov::RealFileSystem disk{root};
  dov::testing::FaultyFileSystem faults{disk};
  dov::Drive drive{faults};
  dov::DosFiles files{drive};
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// The bytes a reader may see: those before the first 26, without zeros,
// each with its position in the file.
struct Visible {
  std::string bytes;
  std::vector<std::size_t> at;
};

Visible VisibleBytes(const std::uint8_t* data, std::size_t size) {
  Visible v;
  for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
    if (data[i] == 0) continue;
    v.bytes.push_back(static_cast<char>(data[i]));
    v.at.push_back(i);
  }
  return v;
}

// The length of the line that starts at pos of the visible bytes.
std::size_t LineLengthAt(const std::string& visible, std::size_t pos) {
  std::size_t n = 0;
  bool afterLf = false;
  for (std::size_t i = pos; i < visible.size(); ++i, ++n) {
    char c = visible[i];
    if (c == '\r' && !afterLf) break;
    afterLf = c == '\n';
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fixture& fx = TheFixture();
  {
    std::ofstream out(fx.root / "lines.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const Visible v = VisibleBytes(data, size);
  const std::string& visible = v.bytes;
  std::size_t pos = 0;  // how much of the visible bytes the lines so far cover
  // A LF taken as part of a line end although a byte 0 stood between it and
  // the CR: whether such a LF belongs to the line end is not fixed, so the
  // next line may also begin with it.
  bool lfMayStartLine = false;
  std::size_t lines = 0;
  dov::DosFiles& files = fx.files;
  files.OpenInput("lines.txt");
  try {
    while (!files.AtEnd()) {
      if (++lines > size + 1) Fail("more lines than bytes", lines);
      dov::Text line;
      bool tooLong = false;
      try {
        line = files.ReadLine();
      } catch (const dov::DosError& error) {
        if (error.number() != 5) Fail("a read failed with an error other than 5", lines);
        tooLong = true;
      }
      if (tooLong) {
        std::size_t longest = LineLengthAt(visible, pos - (lfMayStartLine ? 1 : 0));
        if (longest <= kLongestLine) Fail("error 5 for a line that is not too long", lines);
        files.Close();
        return 0;
      }
      if (lfMayStartLine && !line.empty() && line[0] == '\n' &&
          visible.compare(pos, line.size(), line) != 0)
        --pos;
      lfMayStartLine = false;
      if (LineLengthAt(visible, pos) > kLongestLine)
        Fail("a line of 32767 characters or more was read", lines);
      bool afterLf = false;
      for (char c : line) {
        if (c == '\0') Fail("byte 0 in a line", lines);
        if (c == 26) Fail("byte 26 in a line", lines);
        if (c == '\r' && !afterLf) Fail("a CR that should have ended the line", lines);
        afterLf = c == '\n';
      }
      if (visible.compare(pos, line.size(), line) != 0)
        Fail("the line is not the next bytes", lines);
      pos += line.size();
      if (pos < visible.size()) {
        if (visible[pos] != '\r') Fail("a line ended without a CR", lines);
        ++pos;
        if (pos < visible.size() && visible[pos] == '\n') {
          lfMayStartLine = v.at[pos] != v.at[pos - 1] + 1;
          ++pos;
        }
      }
    }
  } catch (const dov::DosError&) {
    Fail("AtEnd raised an error", lines);
  }
  files.Close();
  if (pos != visible.size()) Fail("the lines end before the end of the file", lines);
  return 0;
}
