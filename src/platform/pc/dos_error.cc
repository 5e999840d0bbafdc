// Host errors as the PC's error numbers. ENOENT is 53 when the last
// component of the name is missing and 76 when a folder on the way is; the
// callers that know better (a link in the way, a file opened as a folder)
// decide before they get here. Anything the PC has no number for is a
// device failure of drive C.
#include "platform/pc/dos_error.h"

#include <cerrno>

namespace dov {

DosError ErrorFromErrno(int e, bool lastComponentMissing) {
  switch (e) {
    case ENOENT:
      return DosError(lastComponentMissing ? err::kFileNotFound : err::kPathNotFound);
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return DosError(err::kPathNotFound);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EINVAL:
    case ENOTEMPTY:
    case EXDEV:
    case EOVERFLOW:
      return DosError(err::kPathFileAccess);
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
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
    case ENOMEDIUM:
      return DosError(err::kDiskNotReady, "C:");
    case EMEDIUMTYPE:
      return DosError(err::kDiskMedia, "C:");
    case EIO:
      return DosError(err::kDeviceIo, "C:");
    case ENXIO:
    case ENODEV:
      return DosError(err::kDeviceUnavailable, "C:");
    case ENOMEM:
      return DosError(err::kOutOfMemory);
    default:
      return DosError(err::kDeviceIo, "C:");
  }
}

}  // namespace dov
