// Errors of the PC's system services. Every failure in the program is a
// DosError that carries the DOS error number (and, for a critical device
// error, the device's name). Nothing catches one but the error trap and the
// standard error report; the file services add the name of the file an error
// concerns on its way out.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace dov {

namespace err {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMedia = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

class DosError : public std::exception {
 public:
  explicit DosError(int number, std::string deviceText = {})
      : number_(number), deviceText_(std::move(deviceText)) {
    what_ = "DOS error " + std::to_string(number_);
  }
  int number() const { return number_; }
  // The device of a critical device error ("C:"), empty for any other error.
  const std::string& deviceText() const { return deviceText_; }
  // The file the error concerns, as a full DOS path
  // ("C:\KESTRUM\USERS\INDEX.DAT"); empty when it concerns no one file.
  const std::string& fileName() const { return fileName_; }
  void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int number_;
  std::string deviceText_;
  std::string fileName_;
  std::string what_;
};

// Maps a host errno to the DOS error number and device text of the PC.
DosError ErrorFromErrno(int hostErrno, bool lastComponentMissing = true);

// The message of an error number in the standard error report;
// "Unprintable error" for a number without one.
const char* ErrorMessage(int errorNumber);

// The command interpreter's message for an error that stops a command;
// "General failure on drive C" for a number without one.
const char* InterpreterMessage(int errorNumber);

[[noreturn]] inline void Raise(int number) { throw DosError(number); }

}  // namespace dov
