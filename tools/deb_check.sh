#!/usr/bin/env bash
# Installs the Debian package that make deb built, runs the installed program
# and finds its manual page, then removes the package again. As root only:
# it changes the system's packages.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(dovralin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
deb="$src/dovralin_${version}_$(dpkg --print-architecture).deb"
if [ "$(id -u)" -ne 0 ]; then
  echo "deb-check: installing a package needs root; skipped (sudo apt install $deb)" >&2
  exit 0
fi
if dpkg-query -W -f='${db:Status-Status}' dovralin 2>/dev/null | grep -qx installed; then
  echo "deb-check: a dovralin package is installed already; it is left as it is, and not checked" >&2
  exit 1
fi
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dovralin >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
[ "$(command -v dovralin)" = /usr/bin/dovralin ]
out=$(dovralin --version)
[ "$out" = "dovralin $version" ] || { echo "deb-check: dovralin --version said: $out" >&2; exit 1; }
echo "deb-check: /usr/bin/dovralin --version: $out"
echo "deb-check: manual page: $(man -w dovralin)"
[ -f /usr/share/doc/dovralin/examples/drive/index.cfg ]
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq dovralin >/dev/null
trap - EXIT
! command -v dovralin >/dev/null || { echo "deb-check: dovralin is still installed after the removal" >&2; exit 1; }
echo "deb-check: installed, ran, and removed again"
