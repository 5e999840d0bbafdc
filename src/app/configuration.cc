// index.cfg, read once from the start directory. A line means what its
// position says: slot n holds the n-th non-comment line. A comment (first
// character "#") is stored in the next free slot and replaced by the next
// line read. The table has ten slots; an eleventh configuration line, or a
// comment after the tenth, is read and ignored.
#include "app/configuration.h"

#include <cstdint>

namespace dov {

namespace {
constexpr std::int64_t kConfigSlots = 10;

Text TrimBlanks(const Text& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == Text::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}
}  // namespace

void ReadConfiguration(DosFiles& files, ConfigLines& lines, Steps& steps) {
  files.OpenInput("index.cfg");
  steps.ServiceTraps();
  std::int64_t configSlot = 1;
  steps.ServiceTraps();
  while (!files.AtEnd()) {
    Text line = files.ReadLine();
    if (configSlot <= kConfigSlots) lines[configSlot] = line;
    if (line.empty() || line[0] != '#') ++configSlot;
    steps.ServiceTraps();
  }
  files.Close();
  steps.ServiceTraps();
  lines[1] = "c:\\kestrum\\users";
  lines[1] = lines[1].substr(3);
  steps.ServiceTraps();
  lines[2] = TrimBlanks(lines[2]);
}

}  // namespace dov
