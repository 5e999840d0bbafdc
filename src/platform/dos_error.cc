/*
 * Turns the errno of a failed host call into the DOS error to report, through one switch that
 * keeps no state.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace dov {

DosError ErrorFromErrno(int e, bool lastComponentMissing) {
  switch (e) {
    // ENOENT does not say which part of the path is missing, so the caller must find that out
    // first and pass it in.
    case ENOENT:
      return DosError(lastComponentMissing ? err::kFileNotFound : err::kPathNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return DosError(err::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
      return DosError(err::kPathFileAccess);
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return DosError(err::kPermissionDenied);
    case EROFS:
      return DosError(err::kPermissionDenied, "C:");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError(err::kDiskFull);
    case EMFILE:
    case ENFILE:
    case EMLINK:
      return DosError(err::kTooManyFiles);
    case EIO:
      return DosError(err::kDeviceIo, "C:");
    case ENXIO:
    case ENODEV:
      return DosError(err::kDeviceUnavailable, "C:");
    case ENOMEM:
      return DosError(err::kOutOfMemory);
    // An errno without a case, even 0, still yields an error: the same one as EIO.
    default:
      return DosError(err::kDeviceIo, "C:");
  }
}

}  // namespace dov
