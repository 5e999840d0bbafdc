/*
 * Makes the temporary directory the root of the drive and copies screen codes into strings, one
 * byte per column, without translation.
 */
#include "support/test_pc.h"

namespace dov::testing {

TestPc::TestPc(RealFileSystem::Resolution resolution) : root(dir.path()), disk(root, resolution) {}

std::string TestPc::Row(int row) const { return Cells(row, 1, Screen::kCols); }

std::string TestPc::Cells(int row, int from, int to) const {
  std::string text;
  for (int col = from; col <= to; ++col)
    text.push_back(static_cast<char>(screen.At(row, col).code));
  return text;
}

}  // namespace dov::testing
