// The program's standard output, used only by the standard error report.
// A write that fails (the reader of a pipe has gone) ends it for good.
#pragma once

#include <string_view>

#include "platform/pc/console.h"

namespace dov {

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  // False when the bytes could not be written; the output then takes nothing
  // more.
  virtual bool Write(std::string_view bytes) = 0;
  // True when standard input or standard output is redirected to a file.
  virtual bool Redirected() const = 0;
  // The short pause before the report's key wait.
  virtual void Pause() {}
};

// The process's own: on the terminal, what is written appears on the PC
// screen at the cursor (CR LF is a line end); redirected, it goes to the file.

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
