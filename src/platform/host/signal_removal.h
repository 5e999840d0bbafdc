// The file that a signal ending the process removes on its way out: the
// listing a run has made and still holds. One file at most, for the whole
// process.
//
// ArmSignalRemoval catches SIGINT, SIGTERM, SIGHUP and SIGQUIT, each unless
// it is ignored then (under nohup SIGHUP stays ignored). The handler, with
// async-signal-safe calls only, takes the marked file, removes it when its
// name in its folder still gives that same file (fstatat, then unlinkat), and
// then gives the signal back to the handler that was there before and raises
// it again, so that the process ends as the signal says. A handler set later
// for the same signal (the terminal's, which gives the terminal back) hands
// the signal on to this one when it has done its own work.
#pragma once

#include <cstdint>
#include <string_view>

namespace dov {

// Once per process; later calls do nothing.
void ArmSignalRemoval();

// From now on the file name in the folder of folderFd is the one a signal
// removes, as long as it is the file of that device and inode; the
// descriptor is the mark's from now on (closed when the mark is replaced).
// folderFd -1: no file is. Replaces the mark before.
void MarkForSignalRemoval(int folderFd, std::string_view name, std::uint64_t device,
                          std::uint64_t inode);

// What the handler does to the marked file, outside a handler: removed when
// it is still the same, and the mark gone. True when it was removed.
bool RemoveMarkedFile();

}  // namespace dov
