// The program's standard output. When it is the terminal, what the program
// writes there appears on the PC screen at the cursor (CR LF is a line end);
// when it is redirected, the bytes go to the file. A write that fails there
// (the reader of a pipe has gone, the disk is full) ends the output: it is
// not tried again, and every later write fails at once.
#pragma once

#include "app/platform_services.h"

namespace dov {

class ProcessStandardOutput : public StandardOutput {
 public:
  explicit ProcessStandardOutput(Console& console);
  bool Write(std::string_view bytes) override;
  bool Redirected() const override { return redirected_; }
  void Pause() override;

 private:
  Console& console_;
  bool redirected_;
  bool toScreen_;
  bool failed_ = false;  // a write failed: nothing more is written
};

}  // namespace dov
