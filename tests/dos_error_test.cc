/*
 * Checks that an error number yields two texts, one for the program's own report and one for the
 * command interpreter, by running a table of numbers through both lookups.
 */
#include "platform/pc/dos_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dov {
namespace {

TEST(ErrorNumbers, HaveTheirReportAndInterpreterMessages) {
  struct Row {
    int number;
    std::string report;
    std::string interpreter;
  };
  // Several numbers share an interpreter text: 7 and 14 both give "Insufficient memory", 70 and 75
  // both "Access denied". The rows for 52 and 0 pin the fallback, "Unprintable error" with the
  // general failure text.
  for (const Row& r : std::vector<Row>{
           {5, "Illegal function call", "General failure on drive C"},
           {7, "Out of memory", "Insufficient memory"},
           {14, "Out of string space", "Insufficient memory"},
           {53, "File not found", "File not found"},
           {57, "Device I/O error", "General failure on drive C"},
           {61, "Disk full", "Insufficient disk space"},
           {67, "Too many files", "Too many files open"},
           {68, "Device unavailable", "General failure on drive C"},
           {70, "Permission denied", "Access denied"},
           {71, "Disk not ready", "General failure on drive C"},
           {72, "Disk-media error", "General failure on drive C"},
           {75, "Path/File access error", "Access denied"},
           {76, "Path not found", "Path not found"},
           {52, "Unprintable error", "General failure on drive C"},
           {0, "Unprintable error", "General failure on drive C"},
       }) {
    // The number is streamed so that a failing row can be told from its neighbours.
    EXPECT_EQ(ErrorMessage(r.number), r.report) << r.number;
    EXPECT_EQ(InterpreterMessage(r.number), r.interpreter) << r.number;
  }
}

}  // namespace
}  // namespace dov
