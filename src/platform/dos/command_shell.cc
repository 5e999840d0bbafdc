// The command interpreter, in-process: what the program's command lines and
// its batch file need. It changes the drive's one current directory, so a
// change made by a batch file stays in force afterwards.
//
// A line of more than 124 characters is error 5 (nothing runs). Otherwise
// every failure while a command runs is reported the way the interpreter
// reports it, as a message on the screen at the cursor, and RunCommand
// returns normally; only a failed allocation in the interpreter itself is
// raised, as error 7 (not enough memory). Messages for a mistyped line: "Bad
// command or file name", "File not found", "Invalid directory", "Invalid
// switch - /x", "Too many parameters - x", "Required parameter missing",
// "Invalid drive" (a drive other than C), "Syntax error" (a > with no name,
// or >>); "File creation error" (the target of > cannot be made; the command
// is then not run), "Batch file missing" (it went away before it could be
// read), and for other host failures "Path not found", "Access denied",
// "Insufficient disk space", "Too many files open", "Insufficient memory" or
// "General failure on drive C".
//
// Commands: leading blanks and "@" are skipped. Built in are cd (no argument
// or a drive letter alone shows the current directory; "\", "..", relative
// and absolute paths, also glued: "cd\", "cd.."), del (one file, relative
// or absolute; no wildcards; a folder is refused), dir (see dir_switches.h
// and dir_listing.h), echo on and echo off, and "C:" alone. Any other word
// of a command line names a batch file: NAME runs NAME.BAT from the current
// directory (or the path given), and NAME.BAT runs that file; nothing else
// can be run, and a batch file runs built-in commands only.
//
// A batch file is read whole when it starts (the first byte 26 ends it;
// CR LF, CR or LF end a line; a line is cut at 127 characters) and its lines
// run in turn. Echo is on at the start: each line that does not begin with
// "@" is first shown as the prompt (the current directory and ">") and the
// line.
//
// Output: what a command lists (dir, cd without argument) goes to the
// screen, or into the target of > (made empty before the command runs, so a
// listing sees it with size 0). Messages always go to the screen. The output
// of a batch file run with > goes to the screen; the target is made.
// Output into a file goes in as it is made, through a buffer; or, where the
// interpreter is told to hold it (DosShell::HoldOutput: the program's own
// listing), it is kept in memory and written into the target in one go once
// the command is done. A listing then writes nothing into the folders while
// it reads them: on a network share a write into a folder makes the client
// forget the attributes its folder reads brought, and look every entry up
// again. The file ends with the same bytes either way, and a write that
// fails is reported the same way (only later).
//
// The target of > must be a plain file (or a new one): a pipe, a device, a
// socket or a folder there is "File creation error", and opening it never
// waits for the other end of a pipe. The target is cut only once it is known
// to be a plain file with no second hard link (one is refused the same
// way), so a file that shares its bytes with another name is never emptied.
// When the target cannot be made, or a write into it fails (the message
// then is the failure's, "Insufficient disk space" for a full disk), the
// interpreter goes on with the next line, and OutputError keeps the failure,
// named by the target's full DOS path, for whoever needs the whole output.
//
// The key traps are suspended while a command runs, also when it ends with
// an error; afterwards they are as they were before (not suspended, while
// the program runs).
#include "platform/dos/command_shell.h"

#include <fcntl.h>

#include <new>
#include <optional>
#include <variant>

#include "platform/dos/command_line.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dir_switches.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive.h"
#include "platform/dos/file_ops.h"
#include "platform/dos/file_system.h"
#include "platform/dos/line_sink.h"
#include "platform/pc/dos_error.h"
#include "platform/pc/key_traps.h"
#include "platform/pc/screen.h"

namespace dov {

namespace {

constexpr std::size_t kLongestCommandLine = 124;
constexpr std::size_t kLongestBatchLine = 127;
constexpr std::size_t kLargestBatchFile = 1 << 20;

const std::vector<std::string>& BuiltIns() {
  static const std::vector<std::string> names = {"cd", "del", "dir", "echo"};
  return names;
}

class SuspendTraps {
 public:
  explicit SuspendTraps(KeyTraps& traps) : traps_(traps), before_(traps.suspended()) {
    traps_.SetSuspended(true);
  }
  ~SuspendTraps() { traps_.SetSuspended(before_); }
  SuspendTraps(const SuspendTraps&) = delete;
  SuspendTraps& operator=(const SuspendTraps&) = delete;

 private:
  KeyTraps& traps_;
  bool before_;
};

bool EndsWithBat(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/:");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && AsciiLower(last.substr(dot)) == ".bat";
}

bool HasExtension(std::string_view name) {
  const std::size_t slash = name.find_last_of("\\/:");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

bool NamesOtherDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && (path[0] | 0x20) != 'c';
}

// The lines of a batch file.
std::vector<std::string> ReadBatchLines(const Drive& drive, const std::string& name) {
  std::unique_ptr<HostFile> file = OpenDosFile(drive, name, O_RDONLY, true);
  std::string bytes;
  char block[64 * 1024];
  while (bytes.size() < kLargestBatchFile) {
    std::size_t n = 0;
    if (const int e = file->Read(block, sizeof block, n)) RaiseHostError(e);
    if (n == 0) break;
    bytes.append(block, n);
  }
  std::vector<std::string> lines;
  std::string line;
  bool pendingLine = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == 26) break;
    if (c == 0) continue;
    if (c == 13 || c == 10) {
      if (c == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10) ++i;
      lines.push_back(std::move(line));
      line.clear();
      pendingLine = false;
      continue;
    }
    if (line.size() < kLongestBatchLine) line.push_back(c);
    pendingLine = true;
  }
  if (pendingLine) lines.push_back(std::move(line));
  return lines;
}

// One run of the interpreter ("/C" and its line).
class Session {
 public:
  Session(Drive& drive, Screen& screen, ListingReport& report, int listingThreads,
          ListingObserver* observer)
      : drive_(drive),
        screen_(screen),
        messages_(screen),
        report_(report),
        listingThreads_(listingThreads),
        observer_(observer) {}

  void Run(std::string_view line) {
    if (std::optional<std::string> batch = Execute(line, false)) RunBatch(*batch);
  }
  // The first output that could not be put whole into its target.
  const std::optional<DosError>& outputError() const { return outputError_; }
  // Told of each target made (DosShell::SetOnTargetMade).
  const std::function<void(std::string_view)>* onTargetMade = nullptr;
  // Where the output of a > is held (DosShell::HoldOutput).
  PodArray<char>* heldOutput = nullptr;

 private:
  void Message(std::string_view text) { messages_.Line(text); }

  // Runs one command line; the name of the batch file to run, if a command
  // line (not one of a batch file) names one.
  std::optional<std::string> Execute(std::string_view line, bool inBatch) {
    line = TrimBlanks(line);
    while (!line.empty() && line.front() == '@') line = TrimBlanks(line.substr(1));
    if (line.empty()) return std::nullopt;

    RedirectedLine parsed = TakeRedirection(line);
    if (parsed.syntaxError) {
      Message("Syntax error");
      return std::nullopt;
    }
    const std::string_view command = TrimBlanks(parsed.command);
    if (command.empty() && !parsed.target) return std::nullopt;

    if (!parsed.target) {
      ScreenLineSink out(screen_);
      return Dispatch(command, out, std::nullopt, inBatch);
    }

    // The target is made before the command runs; a failure names it as it
    // was given, in the folder current then.
    const HostPath targetFolder = drive_.current();
    const auto keep = [&](const DosError& error) {
      KeepOutputError(error, targetFolder, *parsed.target);
    };
    std::unique_ptr<HostFile> file;
    std::optional<HeldFile> held;
    try {
      file = OpenDosFileToReplace(drive_, *parsed.target);
    } catch (const DosError& error) {
      Message("File creation error");
      keep(error);
      return std::nullopt;
    }
    std::optional<std::string> batch;
    std::optional<FileLineSink> out;
    try {
      HostStat st;
      if (const int e = file->Stat(st)) RaiseHostError(e);
      held = HeldFile{st.device, st.inode, st.size, st.mtime};
      if (onTargetMade && *onTargetMade) (*onTargetMade)(*parsed.target);
      out.emplace(*file, AppendPoint{}, heldOutput);
      batch = Dispatch(command, *out, held, inBatch);
      out->Finish();
    } catch (const DosError& error) {
      Message(InterpreterMessage(error.number()));
      keep(error);
    }
    if (out && out->error()) keep(*out->error());
    return batch;
  }

  // The first failure of the line's output, named by its target's DOS path.
  void KeepOutputError(const DosError& error, const HostPath& folder, std::string_view target) {
    if (outputError_) return;
    outputError_ = error;
    if (outputError_->fileName().empty())
      outputError_->SetFileName(DosPathOfFile(drive_.fileSystem(), folder, target));
  }

  std::optional<std::string> Dispatch(std::string_view command, LineSink& out,
                                      const std::optional<HeldFile>& held, bool inBatch) {
    if (command.empty()) return std::nullopt;
    const CommandWord word = SplitCommandWord(command, BuiltIns());
    const std::string name = AsciiLower(word.name);
    try {
      if (name == "cd") {
        ChangeDir(word.rest, out);
      } else if (name == "del") {
        Delete(word.rest);
      } else if (name == "dir") {
        Dir(word.rest, out, held);
      } else if (name == "echo") {
        if (!Echo(word.rest)) Message("Bad command or file name");
      } else if (name.size() == 2 && name[1] == ':' &&
                 word.rest.find_first_not_of(" \t") == std::string::npos) {
        if (NamesOtherDrive(name)) Message("Invalid drive");
      } else if (!inBatch) {
        return FindBatch(word.name);
      } else {
        Message("Bad command or file name");
      }
    } catch (const DosError& error) {
      Message(InterpreterMessage(error.number()));
    }
    return std::nullopt;
  }

  std::optional<std::string> FindBatch(const std::string& name) {
    if (name.find_first_of("*?") == std::string::npos) {
      std::string file = name;
      if (!HasExtension(name)) file += ".bat";
      if (EndsWithBat(file)) {
        const Drive::Resolved r = drive_.Resolve(file);
        if (r.exists && !r.isDirectory) return file;
      }
    }
    Message("Bad command or file name");
    return std::nullopt;
  }

  void ChangeDir(std::string_view rest, LineSink& out) {
    const std::vector<std::string> words = SplitWords(rest);
    if (words.empty()) {
      out.Line(drive_.CurrentDosPath());
      return;
    }
    if (words[0][0] == '/') {
      Message("Invalid switch - " + words[0]);
      return;
    }
    if (words.size() > 1) {
      Message("Too many parameters - " + words[1]);
      return;
    }
    const std::string& path = words[0];
    if (NamesOtherDrive(path)) {
      Message("Invalid drive");
      return;
    }
    if (path.size() == 2 && path[1] == ':') {
      out.Line(drive_.CurrentDosPath());
      return;
    }
    if (!drive_.ChangeDir(path)) Message("Invalid directory");
  }

  void Delete(std::string_view rest) {
    const std::vector<std::string> words = SplitWords(rest);
    if (words.empty()) {
      Message("Required parameter missing");
      return;
    }
    for (const std::string& w : words)
      if (w[0] == '/') {
        Message("Invalid switch - " + w);
        return;
      }
    if (words.size() > 1) {
      Message("Too many parameters - " + words[1]);
      return;
    }
    if (NamesOtherDrive(words[0])) {
      Message("Invalid drive");
      return;
    }
    DeleteDosFile(drive_, words[0]);
  }

  void Dir(std::string_view rest, LineSink& out, const std::optional<HeldFile>& held) {
    auto parsed = ParseDirArguments(rest);
    if (auto* message = std::get_if<std::string>(&parsed)) {
      Message(*message);
      return;
    }
    const DirRequest& request = std::get<DirRequest>(parsed);
    std::vector<std::string> folder = drive_.current();
    if (request.folder) {
      if (NamesOtherDrive(*request.folder)) {
        Message("Invalid drive");
        return;
      }
      const Drive::Resolved r = drive_.Resolve(*request.folder);
      if (!r.isDirectory) {
        Message("File not found");
        return;
      }
      folder = r.components;
    }
    report_.Add(
        WriteDirListing(drive_, folder, request.options, out, held, listingThreads_, observer_));
  }

  // "echo on" or "echo off"; false for any other echo.
  bool Echo(std::string_view rest) {
    const std::string word = AsciiLower(TrimBlanks(rest));
    if (word != "on" && word != "off") return false;
    echo_ = word == "on";
    return true;
  }

  void RunBatch(const std::string& name) {
    std::vector<std::string> lines;
    try {
      lines = ReadBatchLines(drive_, name);
    } catch (const DosError& error) {
      Message(error.number() == err::kFileNotFound ? "Batch file missing"
                                                   : InterpreterMessage(error.number()));
      return;
    }
    for (const std::string& raw : lines) {
      std::string_view line = TrimBlanks(raw);
      if (line.empty()) continue;
      if (echo_ && line.front() != '@')
        screen_.WriteLine(drive_.CurrentDosPath() + ">" + std::string(line));
      Execute(line, true);
    }
  }

  Drive& drive_;
  Screen& screen_;
  ScreenLineSink messages_;
  ListingReport& report_;
  int listingThreads_;
  ListingObserver* observer_;
  bool echo_ = true;
  std::optional<DosError> outputError_;
};

}  // namespace

DosShell::DosShell(Drive& drive, Screen& screen, KeyTraps& traps)
    : drive_(drive), screen_(screen), traps_(traps) {}

void DosShell::RunCommand(std::string_view line) {
  if (line.size() > kLongestCommandLine) Raise(err::kIllegalFunctionCall);
  outputError_.reset();
  SuspendTraps suspended(traps_);
  try {
    Session session(drive_, screen_, listingReport_, listingThreads_, observer_);
    session.onTargetMade = &onTargetMade_;
    session.heldOutput = held_;
    session.Run(line);
    outputError_ = session.outputError();
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfMemory);
  }
}

}  // namespace dov
