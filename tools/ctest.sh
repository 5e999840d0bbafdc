#!/usr/bin/env bash
# Runs ctest in the current folder with the given arguments, its result lines
# in 100 columns: "  12/531 Passed 0.31 sec  Suite.Name", a name too long for
# the line shortened in its middle. Every other line, and the status, as ctest
# gives them.
set -o pipefail
ctest "$@" | awk -v width=100 '
  function fit(line, name,   room, half) {
    room = width - length(line)
    if (length(name) > room) {
      half = int((room - 2) / 2)
      name = substr(name, 1, half) ".." substr(name, length(name) - (room - 2 - half) + 1)
    }
    return line name
  }
  match($0, /^ *Start +[0-9]+: /) {
    print fit(substr($0, 1, RLENGTH), substr($0, RLENGTH + 1))
    fflush()
    next
  }
  match($0, /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) {
    count = $1
    rest = substr($0, RLENGTH + 1)
    if (match(rest, / \.\.\.+ */)) {
      name = substr(rest, 1, RSTART - 1)
      status = substr(rest, RSTART + RLENGTH)
      gsub(/ +/, " ", status)
      print fit(sprintf("%9s %s  ", count, status), name)
      fflush()
      next
    }
  }
  { print; fflush() }
'
