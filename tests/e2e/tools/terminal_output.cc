// What the program writes to the terminal per key in the browser, and how
// long a key takes to be repainted: the program runs in a pseudo-terminal of
// 80x25 on a small drive, and every key is sent once the output of the one
// before has stopped.
//
//   dovralin_terminal_output [--binary PATH] [--keys N] [--drive DIR]
//
// --drive runs on DIR itself, not on a copy: the run leaves its listing there
// and one more description record in index.dat.
//
// Figures: bytes of the first paint of the browser, of a full repaint after a
// resize, and per key (median, min, max over N keys) for Down/Up moving the
// bar, Down scrolling the list, and PgDn/PgUp; the time from sending a key to
// the last byte of its repaint (median over all keys sent); and the time
// from Enter in the description input to the first byte that shows it (the
// record is appended and flushed to the disk after that).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/e2e_drive.h"
#include "e2e/pty_terminal.h"

namespace {

using namespace dov::e2e;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Sample {
  std::size_t bytes;
  double ms;
};

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

Sample SendAndMeasure(PtyTerminal& term, std::string_view key) {
  std::size_t before = term.outputBytes();
  auto sent = Clock::now();
  term.Send(key);
  term.Settle(150ms, 10s);
  std::size_t bytes = term.outputBytes() - before;
  double ms = bytes == 0
                  ? 0.0
                  : std::chrono::duration<double, std::milli>(term.lastOutput() - sent).count();
  return Sample{bytes, ms};
}

struct Series {
  const char* what;
  std::vector<Sample> samples;
};

void Print(const Series& s) {
  std::vector<std::size_t> bytes;
  std::vector<double> ms;
  for (const Sample& x : s.samples) {
    bytes.push_back(x.bytes);
    ms.push_back(x.ms);
  }
  std::printf("%-34s %6zu keys  bytes median %6zu  min %6zu  max %6zu   time median %7.2f ms\n",
              s.what, s.samples.size(), Median(bytes),
              *std::min_element(bytes.begin(), bytes.end()),
              *std::max_element(bytes.begin(), bytes.end()), Median(ms));
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = ProgramBinary().string();
  std::string driveArg;
  int keys = 50;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--binary") && i + 1 < argc) {
      binary = argv[++i];
    } else if (!std::strcmp(argv[i], "--keys") && i + 1 < argc) {
      keys = std::max(2, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--drive") && i + 1 < argc) {
      driveArg = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--binary PATH] [--keys N] [--drive DIR]\n", argv[0]);
      return 2;
    }
  }

  // A drive given is used in place, as large as it is: the run writes its
  // listing there and appends the one description it stores to index.dat.
  ScratchDir dir;
  if (driveArg.empty()) MakeTinyDrive(dir.path());
  PtyTerminal::Options options;
  options.cwd = driveArg.empty() ? dir.path() : std::filesystem::path(driveArg);
  PtyTerminal term(options);
  term.Start({binary});

  // The browser is up when the status line has come and the output stopped.
  if (!term.WaitUntil([](const PtyTerminal& t) { return t.RowText(2).starts_with(U"\u2554"); },
                      20s) ||
      !term.Settle(300ms, 20s)) {
    std::fprintf(stderr, "the browser screen did not come\n%s", term.ScreenDump().c_str());
    return 1;
  }
  std::size_t startBytes = term.outputBytes();

  // A full repaint: the terminal grows by a column and a row, then shrinks back.
  std::vector<Sample> full;
  for (int i = 0; i < 3; ++i) {
    for (auto [rows, cols] : {std::pair{26, 81}, std::pair{25, 80}}) {
      std::size_t before = term.outputBytes();
      auto sent = Clock::now();
      term.Resize(rows, cols);
      term.Settle(200ms, 10s);
      full.push_back(
          Sample{term.outputBytes() - before,
                 std::chrono::duration<double, std::milli>(term.lastOutput() - sent).count()});
    }
  }

  Series bar{"Down/Up (bar moves one row)", {}};
  for (int i = 0; i < keys; ++i)
    bar.samples.push_back(SendAndMeasure(term, i % 2 ? key::kUp : key::kDown));
  Series page{"PgDn/PgUp (all 21 rows change)", {}};
  for (int i = 0; i < keys; ++i)
    page.samples.push_back(SendAndMeasure(term, i % 2 ? key::kPgUp : key::kPgDn));
  // From row 6 the bar reaches row 23 after 17 Downs; each further Down
  // scrolls the list by one entry.
  for (int i = 0; i < 17; ++i) SendAndMeasure(term, key::kDown);
  Series scroll{"Down (list scrolls one entry)", {}};
  for (int i = 0; i < std::min(keys, 20); ++i)
    scroll.samples.push_back(SendAndMeasure(term, key::kDown));

  // F2, a few letters, then Enter: the time until the terminal hears of it.
  std::vector<double> enter;
  for (int i = 0; i < std::min(keys, 20); ++i) {
    term.Send(key::kF2);
    term.Settle(150ms, 10s);
    term.Send("note");
    term.Settle(150ms, 10s);
    const std::size_t before = term.outputBytes();
    const auto sent = Clock::now();
    term.Send("\r");
    term.WaitUntil([before](const PtyTerminal& t) { return t.outputBytes() > before; }, 10s);
    enter.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    term.Settle(150ms, 10s);
  }

  term.Send(key::kF10);
  term.WaitExit(10s);

  std::vector<std::size_t> fullBytes;
  std::vector<double> fullMs;
  for (const Sample& s : full) {
    fullBytes.push_back(s.bytes);
    fullMs.push_back(s.ms);
  }
  std::size_t fullMedian = Median(fullBytes);
  std::printf("terminal 80x25, TERM=xterm-256color, LANG=C.UTF-8, %s\n",
              driveArg.empty() ? "small test drive" : driveArg.c_str());
  std::printf("%-34s %6zu bytes\n", "start screen and first browser paint", startBytes);
  std::printf("%-34s %6zu bytes (median of %zu resizes), %.2f ms\n", "full repaint (resize)",
              fullMedian, full.size(), Median(fullMs));
  Print(bar);
  Print(scroll);
  Print(page);
  std::vector<double> all;
  for (const Series* s : {&bar, &scroll, &page})
    for (const Sample& x : s->samples) all.push_back(x.ms);
  std::printf("%-34s %7.2f ms (median of %zu keys)\n", "key to end of repaint", Median(all),
              all.size());
  std::printf("%-34s %7.2f ms (median of %zu), max %.2f ms\n", "Enter to the screen (editor)",
              Median(enter), enter.size(), *std::max_element(enter.begin(), enter.end()));
  std::vector<std::size_t> barBytes;
  for (const Sample& x : bar.samples) barBytes.push_back(x.bytes);
  double ratio = fullMedian ? static_cast<double>(Median(barBytes)) / fullMedian : 0;
  std::printf("Down / full repaint: %.3f (aim: below 0.1) %s\n", ratio,
              ratio < 0.1 ? "ok" : "ABOVE");
  return term.exitStatus() == 0 ? 0 : 1;
}
