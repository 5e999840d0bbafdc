// The modes outside the browser, made of the run's own phases: the
// configuration, the directory capture with the interpreter's listing, the
// listing reader and parser, the description load and merge. The program
// driver is the phases' steps, as in a run: its progress steps paint a
// screen that is shown nowhere, and no key ever reaches its traps.
//
// Choices made here:
//  - The users folder is made current by the interpreter's cd, with no
//    batch file, so a mode writes nothing in the start folder; its lock is
//    taken right after it, as a run takes it before its listing, and held
//    until the listing is read and deleted (for --compact, until index.dat
//    is rewritten). A listing the mode made is deleted on every way out, as
//    a run's is, a signal that ends the mode included.
//  - Where the users folder cannot be written (FileSystem::CanWrite: a
//    read-only mount, or permissions that refuse it), --export and --check
//    still work: sdir.txt is a file in memory (AsideFileSystem), never one
//    of the share, and a missing index.dat is read as an empty one. The
//    listing then has no line of its own for sdir.txt, which no description
//    ever goes to. Where the folder can be written, a missing index.dat is
//    made empty, as a run makes it. --compact needs write access.
//  - When the users folder is missing and the start folder is worked on, as
//    in a run, one line on standard error says so; the status stays as it
//    is.
//
//  - --export: the entries and descriptions of a run, exported (see
//    index/description_export.h).
//  - --check: the survey of index.dat (index/description_survey.h), with
//    the records whose key matches no entry of the tree just listed; status
//    1 when the file is not read whole (a torn tail, bytes 0, bytes after a
//    byte 26), with one line on standard error that says what was found.
//  - --compact: the users directory made current by the interpreter's cd,
//    as the run's batch file makes it, and index.dat compacted
//    (index/description_compaction.h) while the users folder's lock is
//    held. No listing is made.
//
// An error ends a mode with the line a run gives ("dovralin: error 53: File
// not found (C:\INDEX.CFG)") and status 1; the listing's lines about folders
// that could not be read whole or were left out as too deep are given as a
// run gives them, and change no status.
#include "app/outside_browser.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/aside_file_system.h"
#include "app/configuration.h"
#include "app/program.h"
#include "index/description_compaction.h"
#include "index/description_export.h"
#include "index/description_file.h"
#include "index/description_survey.h"
#include "index/directory_capture.h"
#include "index/listed_folders.h"
#include "index/listing_parser.h"
#include "index/listing_reader.h"
#include "platform/dos/dir_walk.h"
#include "platform/machine.h"
#include "platform/pc/escape.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/speaker.h"

namespace dov {

namespace {

class NoStandardOutput : public StandardOutput {
 public:
  bool Write(std::string_view) override { return true; }
  bool Redirected() const override { return true; }
};

std::string DosText(std::string_view text) { return EscapedDosText(text); }

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

int Check(Machine& pc, ProgramState& state, Program& program, ModeOutput& output) {
  ParseListing(state.listing, state.entries, program);
  DescriptionSurvey survey;
  SurveyDescriptions(pc.files, pc.drive, program, survey);
  const std::int64_t unmatched = UnmatchedRecords(survey, state.entries);

  std::string endMark = "none";
  if (survey.endMarkAt >= 0)
    endMark = "a Ctrl-Z at byte " + std::to_string(survey.endMarkAt + 1) + " ends the file; " +
              Count(survey.bytesAfterEndMark, "byte", "bytes") + " after it never read";
  std::string report;
  const std::string file = DosText(DescriptionFilePath(pc.drive));
  report += "file: " + file + "\n";
  report += "bytes: " + std::to_string(survey.fileBytes) + "\n";
  report += "records: " + std::to_string(survey.records.recordCount) + "\n";
  report += "whole 70-byte records: " + std::to_string(survey.wholeRecords) + "\n";
  report += "lines of other lengths: " + std::to_string(survey.otherLines) + "\n";
  report +=
      "torn tail: " + Count(survey.tornTailBytes, "byte", "bytes") + " after the last line end\n";
  report += "NUL bytes dropped: " + std::to_string(survey.nulsDropped) + "\n";
  report += "end mark: " + endMark + "\n";
  report += "superseded records: " + std::to_string(survey.superseded) + "\n";
  report += "records matching no entry: " + std::to_string(unmatched) + "\n";
  report += "hard links: " + std::to_string(survey.links) + "\n";
  report += std::string("read whole: ") + (survey.ReadWhole() ? "yes" : "no") + "\n";
  output.Out(report);
  if (survey.ReadWhole()) return 0;

  std::vector<std::string> found;
  if (survey.tornTailBytes > 0)
    found.push_back("a torn tail of " + Count(survey.tornTailBytes, "byte", "bytes") +
                    " (a last line that no CR ends, which a record appended would end first)");
  if (survey.nulsDropped > 0)
    found.push_back(Count(survey.nulsDropped, "NUL byte", "NUL bytes") + " dropped");
  if (survey.bytesAfterEndMark > 0)
    found.push_back(Count(survey.bytesAfterEndMark, "byte", "bytes") +
                    " after a Ctrl-Z never read");
  std::string line = "dovralin: " + file + " is not read whole: ";
  for (std::size_t i = 0; i < found.size(); ++i) line += (i ? ", " : "") + found[i];
  output.Err(line + "\n");
  return 1;
}

int Compact(Machine& pc, ProgramState& state, CaptureHold& hold, Program& program,
            ModeOutput& output) {
  pc.commands().RunCommand("cd " + std::string(state.configLines.UsersPath()));
  hold.LockCurrentFolder();
  const Compaction done = CompactDescriptions(pc.files, pc.drive, program);
  hold.LetGo();
  const std::string file = DosText(done.dosPath);
  if (done.tornTailBytes > 0) {
    output.Err("dovralin: " + file + " ends in a torn record (" +
               Count(done.tornTailBytes, "byte", "bytes") +
               " after the last line end); it is left as it is\n");
    return 1;
  }
  std::string report;
  if (!done.rewritten) {
    report = file + ": nothing to compact; " + Count(done.records, "record", "records") + ", " +
             Count(done.oldBytes, "byte", "bytes") + "\n";
  } else {
    report = file + ": kept " + std::to_string(done.kept) + " of " +
             Count(done.records, "record", "records") + ", the last of every key; " +
             (done.oldBytes >= done.newBytes
                  ? Count(done.oldBytes - done.newBytes, "byte", "bytes") + " saved ("
                  : Count(done.newBytes - done.oldBytes, "byte", "bytes") +
                        " more, every line now ending in CR LF (") +
             std::to_string(done.oldBytes) + " before, " + std::to_string(done.newBytes) +
             " after)\n";
    if (done.nulsDropped > 0)
      report += "not kept: " + Count(done.nulsDropped, "NUL byte", "NUL bytes") +
                ", which are never read\n";
    if (done.unreadBytes > 0)
      report += "not kept: " + Count(done.unreadBytes, "byte", "bytes") +
                " from the Ctrl-Z that ended the file, which are never read\n";
  }
  output.Out(report);
  return 0;
}

int Export(Machine& pc, ProgramState& state, Program& program, const ListedFolders& folders,
           ExportFormat format, ModeOutput& output) {
  ParseListing(state.listing, state.entries, program);
  LoadDescriptions(pc.files, state.descriptions, state.entries, program);
  state.descriptions.records.Release();
  ExportDescriptions(state.entries, folders, format,
                     [&](std::string_view bytes) { output.Out(bytes); });
  return 0;
}

// The users folder made current and listed into sdir.txt, as the directory
// capture does; index.dat made when missing. Where the folder cannot be
// written, sdir.txt is a file in memory and a missing index.dat reads as
// an empty one: nothing is made in the folder.
void ListUsersFolder(Machine& pc, AsideFileSystem& aside, ProgramState& state, CaptureHold& hold,
                     Program& program) {
  pc.commands().RunCommand("cd " + std::string(state.configLines.UsersPath()));
  program.ServiceTraps();
  hold.LockCurrentFolder();
  hold.TakeListingWhenMade(pc.shell, kListingFileName);
  const bool writable = aside.CanWrite(pc.drive.current()) == 0;
  if (!writable) {
    aside.SetAside(pc.drive.Resolve(kListingFileName).components, false);
    const Drive::Resolved index = pc.drive.Resolve(kDescriptionFileName);
    if (!index.exists) aside.SetAside(index.components, true);
  }
  pc.commands().RunCommand(std::string("dir /ogn/s > ") + kListingFileName);
  if (std::optional<DosError> error = pc.commands().OutputError()) throw *error;
  hold.TakeListing(kListingFileName);
  program.ServiceTraps();
  if (writable) {
    pc.files.OpenAppend(kDescriptionFileName);  // nothing is written
    pc.files.Close();
  }
  ReadListing(pc.files, state.listing, program);
  hold.LetGo();
}

int RunMode(OutsideMode mode, Machine& pc, AsideFileSystem& aside, ProgramState& state,
            CaptureHold& hold, Program& program, const ListedFolders& folders, ModeOutput& output) {
  ReadConfiguration(pc.files, state.configLines, program);
  if (mode == OutsideMode::kCompact) return Compact(pc, state, hold, program, output);
  ListUsersFolder(pc, aside, state, hold, program);
  if (mode == OutsideMode::kCheck) return Check(pc, state, program, output);
  return Export(
      pc, state, program, folders,
      mode == OutsideMode::kExportJson ? ExportFormat::kJsonLines : ExportFormat::kTabSeparated,
      output);
}

}  // namespace

int RunOutsideBrowser(OutsideMode mode, FileSystem& disk, ModeOutput& output, int threads) {
  // The export takes the folders and the host names of the listed entries
  // from the listing as it is written.
  ListedFolders folders(mode != OutsideMode::kCheck);
  KeyTraps traps;
  Keyboard keyboard(traps);
  SilentSpeaker speaker;
  AsideFileSystem aside(disk);
  Machine machine({traps, keyboard, speaker, aside, nullptr});
  machine.shell.SetListingThreads(threads);
  NoStandardOutput noOutput;
  Program program(machine, noOutput);
  machine.shell.ObserveListings(&folders);
  CaptureHold hold(machine.drive, program, program.driveLockPatience, *program.driveLockClock);
  // The mode's own tables; the program serves the steps of the phases.
  auto state = std::make_unique<ProgramState>();
  // The listing held in the mode's own listing table until it is read back.
  machine.shell.HoldOutput(&state->listing.written);
  int status = 1;
  try {
    try {
      status = RunMode(mode, machine, aside, *state, hold, program, folders, output);
    } catch (const std::bad_alloc&) {
      throw DosError(err::kOutOfMemory);
    }
  } catch (const DosError& error) {
    machine.files.Close();
    hold.LetGo(error.fileName());
    output.Err(ErrorLine(RunOutcome::Failed(RunEnd::kErrorTrap, error)));
    status = 1;
  }
  hold.LetGo();
  if (const ListingReport& report = machine.shell.listingReport(); report.incompleteFolders > 0)
    output.Err(IncompleteListingLine(report));
  if (hold.listedStartFolder()) output.Err(StartFolderListedLine(state->configLines.UsersPath()));
  if (const ListingReport& report = machine.shell.listingReport(); report.tooDeepFolders > 0)
    output.Err(TooDeepListingLine(report));
  return status;
}

}  // namespace dov
