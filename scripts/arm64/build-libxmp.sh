#!/usr/bin/env bash
# Builds libxmp for aarch64 as a static library into PREFIX (default build-arm64/deps), from
# Debian's source package of the version the native build links, so that the arm64 programs mix
# the same samples as the x86-64 ones. Debian's own arm64 libxmp cannot: GCC fuses multiplies
# and adds there, and C leaves the conversion of NaN to int open, which libxmp meets on some
# songs (libxmp-conversions.patch). The source comes through a private apt configuration with a
# deb-src entry, so the machine's own apt sources are left alone. Does nothing when PREFIX holds
# a build of this version already.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath -m "${1:-build-arm64/deps}")
jobs=${JOBS:-4}
version=$(dpkg-query -W -f='${Version}' libxmp-dev:amd64 2>/dev/null || dpkg-query -W -f='${Version}' libxmp-dev)
stamp="$prefix/libxmp-$version.done"
[ -f "$stamp" ] && exit 0

work="$prefix/src"
rm -rf "$work" && mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
# The deb-src lines mirror the machine's own Debian archive entries.
suites=$(. /etc/os-release && echo "$VERSION_CODENAME")
cat >"$work/apt/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suites main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suites-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $suites-security main
LIST
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User=root)
echo "libxmp $version for aarch64: fetching Debian's source"
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source -qq --download-only "libxmp=$version")
(cd "$work" && dpkg-source -x --no-check ./libxmp_*.dsc libxmp >/dev/null)
(cd "$work/libxmp" && patch -p1 -s <"$here/libxmp-conversions.patch")

echo "libxmp $version for aarch64: building (log in $work/build.log)"
(cd "$work/libxmp" &&
  ./configure --host=aarch64-linux-gnu --prefix="$prefix" --disable-shared --enable-static \
    CFLAGS="-O2 -g -ffp-contract=off -fno-fast-math" &&
  make -j"$jobs" V=1 && make install) >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }
touch "$stamp"
