#!/usr/bin/env bash
# Builds the Debian package dovralin_<version>_<arch>.deb in the source folder:
# the program in /usr/bin, its manual page, the sample drive as examples.
#
#   bash tools/make_deb.sh [BUILD_DIR]     (make deb; BUILD_DIR: build-deb)
#
# The program is built alone (optimised, as `make build` builds it), installed stripped into a staging
# folder, and packed by dpkg-deb with root as the owner of every file. Its
# dependencies are named by dpkg-shlibdeps from the shared libraries the
# binary links, so the package asks for what this build uses (ALSA only when
# it was found). `lintian` checks the result when it is installed.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
case "$build" in /*) ;; *) build="$src/$build" ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

version=$(sed -n 's/^project(dovralin VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb="$src/dovralin_${version}_${arch}.deb"

generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S "$src" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DDOVRALIN_TESTS=OFF -DDOVRALIN_BENCH=OFF -DDOVRALIN_FUZZ=OFF \
  ${WERROR:+-DDOVRALIN_WERROR=$WERROR} >/dev/null
cmake --build "$build" -j "$jobs" --target dovralin

root="$build/package"
rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --strip >/dev/null

# The manual page compressed, as Debian keeps them; the docs and the sample
# drive beside the package's copyright and changelog.
man="$root/usr/share/man/man1/dovralin.1"
gzip -9n "$man"
docs="$root/usr/share/doc/dovralin"
mkdir -p "$docs/examples"
cp -R "$src/examples/drive" "$docs/examples/"
cp "$src/README.md" "$docs/"
cp "$src/tools/deb/copyright" "$docs/copyright"
date=$(git -C "$src" log -1 --format=%cD 2>/dev/null || date -R)
{
  printf 'dovralin (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s.\n\n' "$version"
  printf ' -- dovralin developers <dev@dovralin.org>  %s\n' "$date"
} | gzip -9n >"$docs/changelog.gz"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/dovralin"

# dpkg-shlibdeps reads a debian/control of the source; it is made in a
# scratch folder so the source tree gets none.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/debian"
printf 'Source: dovralin\n\nPackage: dovralin\nArchitecture: any\n' >"$scratch/debian/control"
depends=$(cd "$scratch" && dpkg-shlibdeps -O "$root/usr/bin/dovralin" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')

mkdir -p "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$size/" "$src/tools/deb/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "built $deb"
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb"
  echo "lintian: no errors"
else
  echo "lintian is not installed (apt-get install lintian): the package is not checked"
fi
