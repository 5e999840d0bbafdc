// The error numbers in two tables: each number with its messages, and each
// host errno with the number and device text it becomes.
//
// ENOENT is 53 when the last component of the name is missing and 76 when a
// folder on the way is; the callers that know better (a link in the way, a
// file opened as a folder) decide before they get here. An errno the PC has
// no number for is a device failure of drive C.
#include "platform/pc/dos_error.h"

#include <cerrno>

namespace dov {

namespace {

constexpr const char* kGeneralFailure = "General failure on drive C";

struct NumberRow {
  int number;
  const char* report;       // the standard error report
  const char* interpreter;  // the command interpreter
};

constexpr NumberRow kNumbers[] = {
    {err::kIllegalFunctionCall, "Illegal function call", kGeneralFailure},
    {err::kOutOfMemory, "Out of memory", "Insufficient memory"},
    {err::kOutOfStringSpace, "Out of string space", "Insufficient memory"},
    {err::kFileNotFound, "File not found", "File not found"},
    {err::kDeviceIo, "Device I/O error", kGeneralFailure},
    {err::kDiskFull, "Disk full", "Insufficient disk space"},
    {err::kTooManyFiles, "Too many files", "Too many files open"},
    {err::kDeviceUnavailable, "Device unavailable", kGeneralFailure},
    {err::kPermissionDenied, "Permission denied", "Access denied"},
    {err::kDiskNotReady, "Disk not ready", kGeneralFailure},
    {err::kDiskMedia, "Disk-media error", kGeneralFailure},
    {err::kPathFileAccess, "Path/File access error", "Access denied"},
    {err::kPathNotFound, "Path not found", "Path not found"},
};

struct ErrnoRow {
  int hostErrno;
  int number;
  const char* deviceText;
};

constexpr const char* kDriveC = "C:";

constexpr ErrnoRow kErrnos[] = {
    {ENOTDIR, err::kPathNotFound, ""},
    {ELOOP, err::kPathNotFound, ""},
    {ENAMETOOLONG, err::kPathNotFound, ""},
    {EACCES, err::kPathFileAccess, ""},
    {EPERM, err::kPathFileAccess, ""},
    {EISDIR, err::kPathFileAccess, ""},
    {EEXIST, err::kPathFileAccess, ""},
    {EINVAL, err::kPathFileAccess, ""},
    {ENOTEMPTY, err::kPathFileAccess, ""},
    {EXDEV, err::kPathFileAccess, ""},
    {EOVERFLOW, err::kPathFileAccess, ""},
    {EBUSY, err::kPermissionDenied, ""},
    {ETXTBSY, err::kPermissionDenied, ""},
    {EAGAIN, err::kPermissionDenied, ""},
    {EDEADLK, err::kPermissionDenied, ""},
    {ENOLCK, err::kPermissionDenied, ""},
    {EROFS, err::kPermissionDenied, kDriveC},
    {ENOSPC, err::kDiskFull, ""},
    {EDQUOT, err::kDiskFull, ""},
    {EFBIG, err::kDiskFull, ""},
    {EMFILE, err::kTooManyFiles, ""},
    {ENFILE, err::kTooManyFiles, ""},
    {EMLINK, err::kTooManyFiles, ""},
    {ENOMEDIUM, err::kDiskNotReady, kDriveC},
    {EMEDIUMTYPE, err::kDiskMedia, kDriveC},
    {EIO, err::kDeviceIo, kDriveC},
    {ENXIO, err::kDeviceUnavailable, kDriveC},
    {ENODEV, err::kDeviceUnavailable, kDriveC},
    {ENOMEM, err::kOutOfMemory, ""},
};

const NumberRow* RowOf(int number) {
  for (const NumberRow& row : kNumbers)
    if (row.number == number) return &row;
  return nullptr;
}

}  // namespace

DosError ErrorFromErrno(int e, bool lastComponentMissing) {
  if (e == ENOENT) return DosError(lastComponentMissing ? err::kFileNotFound : err::kPathNotFound);
  for (const ErrnoRow& row : kErrnos)
    if (row.hostErrno == e) return DosError(row.number, row.deviceText);
  return DosError(err::kDeviceIo, kDriveC);
}

const char* ErrorMessage(int errorNumber) {
  const NumberRow* row = RowOf(errorNumber);
  return row ? row->report : "Unprintable error";
}

const char* InterpreterMessage(int errorNumber) {
  const NumberRow* row = RowOf(errorNumber);
  return row ? row->interpreter : kGeneralFailure;
}

}  // namespace dov
