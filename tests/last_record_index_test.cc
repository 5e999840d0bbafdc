#include "index/last_record_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace dov {
namespace {

// Tables small enough that searches run past the last slot to the first,
// and large ones whose keys differ as a folder's file names do (a few
// digits), with keys given again and again: every key finds its last
// record, and a key never added finds none.
TEST(LastRecordIndex, EveryKeyFindsItsLastRecord) {
  std::mt19937 random(31);
  const auto key = [&](int space) {
    char text[16];
    if (random() % 2)
      std::snprintf(text, sizeof text, "F%06d  TXT", static_cast<int>(random() % space));
    else
      std::snprintf(text, sizeof text, "%c%c%c.%d", "AB a"[random() % 4], "AB a"[random() % 4],
                    "\\. 1"[random() % 4], static_cast<int>(random() % space));
    return DescriptionKey::Of(text);
  };
  struct Case {
    int rounds, records, space;
  };
  for (const Case c :
       {Case{300, 1, 4}, Case{300, 9, 12}, Case{200, 40, 60}, Case{3, 30000, 40000}}) {
    for (int round = 0; round < c.rounds; ++round) {
      const int records = 1 + static_cast<int>(random() % c.records);
      LastRecordIndex index(records);
      std::map<std::string, std::uint32_t> last;
      for (int n = 1; n <= records; ++n) {
        const DescriptionKey k = key(c.space);
        index.Add(k, static_cast<std::uint32_t>(n));
        last[std::string(k.view())] = static_cast<std::uint32_t>(n);
      }
      for (int probe = 0; probe < 2 * records + 8; ++probe) {
        const DescriptionKey k = key(c.space);
        const auto it = last.find(std::string(k.view()));
        ASSERT_EQ(index.Find(k), it == last.end() ? 0u : it->second)
            << records << " " << std::string(k.view());
        ASSERT_EQ(index.Find(k, LastRecordIndex::Hash(k)), index.Find(k));
      }
      for (const auto& [text, record] : last)
        ASSERT_EQ(index.Find(DescriptionKey::Of(text)), record) << records << " " << text;
    }
  }
}

}  // namespace
}  // namespace dov
