// The handlers that end a run: F10, the error trap, and the standard error
// report for an error while no trap is armed (or inside the error trap).
#pragma once

#include <cstdint>

#include "platform/pc/dos_error.h"

namespace dov {
class Program;
[[noreturn]] void HandleExitKey(Program& program);
[[noreturn]] void HandleRunError(Program& program, const DosError& error);
// location: where the failing step lies, shown as "SSSS:OOOO".
inline constexpr std::uint32_t kReportConfiguration = 0x10000002;  // RunProgram, step 2
inline constexpr std::uint32_t kReportErrorTrap = 0x10140006;      // the error trap
[[noreturn]] void StandardErrorReport(Program& program, const DosError& error,
                                      std::uint32_t location = kReportConfiguration);
}  // namespace dov
