#include "base/pod_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dov {
namespace {

// Grown a value at a time from the allocator's heap into mapped pages and
// through several remappings (large pages asked for), then shrunk back
// below the mapped size: every value stays where it was put.
TEST(PodArray, KeepsItsValuesThroughEveryGrowthAndShrink) {
  PodArray<std::uint32_t> a;
  constexpr std::uint32_t kCount = 4u << 20;  // 16 MiB
  for (std::uint32_t i = 0; i < kCount; ++i) a.push_back(i * 2654435761u);
  ASSERT_EQ(a.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; i += 4099) ASSERT_EQ(a[i], i * 2654435761u) << i;

  PodArray<std::uint32_t> copy = a;
  a.SetSize(1000);
  a.ShrinkToFit();
  EXPECT_EQ(a.capacity(), 1000u);
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(a[i], i * 2654435761u);
  EXPECT_EQ(copy.size(), kCount);
  EXPECT_EQ(copy[kCount - 1], (kCount - 1) * 2654435761u);

  copy.resize(kCount + 10);
  EXPECT_EQ(copy[kCount + 9], 0u);
  copy.Release();
  EXPECT_EQ(copy.size(), 0u);
  copy.append(a.data(), a.size());
  EXPECT_EQ(copy[999], 999 * 2654435761u);
}

}  // namespace
}  // namespace dov
