#!/usr/bin/env bash
# Checks the Debian packages of tools/packages.txt that a stage needs.
#
#   bash tools/deps.sh run    what building and running the program needs
#   bash tools/deps.sh test   that, and what the tests and the package need
#   bash tools/deps.sh deb    what building and checking the Debian package needs
#
# As root it installs whatever is missing with apt-get. Otherwise it prints
# the one `sudo apt-get install ...` line for what is missing, and fails when
# a needed package is among it; missing optional packages alone are only
# reported. Without dpkg (not a Debian system) it only names the packages.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

stage=${1:-test}
case "$stage" in
  run) what='`make run`' ;;
  test) what='`make test`' ;;
  deb) what='`make deb`' ;;
  *)
    echo "usage: $0 run|test|deb" >&2
    exit 2
    ;;
esac

installed() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

needed=()
optional=()
notes=()
all=()
while read -r pkgStage kind package why; do
  case "$pkgStage" in '' | '#'*) continue ;; esac
  [ "$stage" = run ] && [ "$pkgStage" != run ] && continue
  [ "$stage" = deb ] && [ "$pkgStage" = test ] && continue
  all+=("$package")
  command -v dpkg-query >/dev/null 2>&1 || continue
  installed "$package" && continue
  if [ "$kind" = needed ]; then
    needed+=("$package")
  else
    optional+=("$package")
    notes+=("  $package: $why")
  fi
done <"$here/packages.txt"

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "deps: no dpkg here, so nothing is checked; $what needs what these Debian packages hold:"
  echo "  ${all[*]}"
  exit 0
fi

missing=("${needed[@]}" "${optional[@]}")
if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: every Debian package $what uses is installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
  exit 0
fi

if [ ${#needed[@]} -gt 0 ]; then
  echo "deps: $what needs Debian packages that are not installed: ${needed[*]}" >&2
  if [ ${#optional[@]} -gt 0 ]; then
    echo "deps: and these optional ones are missing too:" >&2
    printf '%s\n' "${notes[@]}" >&2
  fi
  echo "deps: install them with" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "deps: optional Debian packages not installed (the build goes on without them):"
printf '%s\n' "${notes[@]}"
echo "deps: to have them: sudo apt-get install ${missing[*]}"
