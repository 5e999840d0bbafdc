// The program's standard output. When it is the terminal, what the program
// writes there appears on the PC screen at the cursor (CR LF is a line end);
// when it is redirected, the bytes go to the file.
#pragma once

#include "app/platform_services.h"

namespace dov {

class ProcessStandardOutput : public StandardOutput {
 public:
  explicit ProcessStandardOutput(Console& console);
  void Write(std::string_view bytes) override;
  bool Redirected() const override { return redirected_; }
  void Pause() override;

 private:
  Console& console_;
  bool redirected_;
  bool toScreen_;
};

}  // namespace dov
