#!/usr/bin/env bash
# Builds the Windows (x86-64) libraries retrace links, with MinGW-w64, from Debian's source
# packages of the versions the Linux build uses: zlib, libpng, SDL2, libxmp, and CLI11's headers;
# with --ffmpeg also an ffmpeg.exe holding only what the .avi and .mkv recordings need. The
# sources come through `apt-get source` with a private apt configuration under the build folder
# (its own deb-src list, package lists and cache), so the system's apt setup is left as it is.
# Everything is installed into BUILD/deps (static libraries); a library already there is skipped,
# so that a rebuild only builds what is new.
#
#   scripts/build-windows-deps.sh [--ffmpeg] [BUILD]     (BUILD defaults to build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

with_ffmpeg=0
if [ "${1:-}" = --ffmpeg ]; then with_ffmpeg=1; shift; fi
build=$(realpath -m "${1:-build-windows}")
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
prefix=$build/deps
src=$build/deps-src
apt_dir=$build/apt
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
mkdir -p "$prefix" "$src"
export RETRACE_WINDOWS_DEPS=$prefix

# The private apt configuration: Debian's source lists of the release this machine runs.
apt_setup() {
  [ -f "$apt_dir/apt.conf" ] && return
  mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,sources.list.d}
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >"$apt_dir/sources.list" <<EOF
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
EOF
  cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt_dir/sources.list";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
Dir::State::status "/var/lib/dpkg/status";
APT::Sandbox::User "root";
EOF
  APT_CONFIG=$apt_dir/apt.conf apt-get update -qq
}

# The source package that the installed Linux package PKG was built from, at that version:
# unpacked once into $src/NAME, whose path is printed.
fetch() {
  local pkg=$1 name=$2 source version
  if [ ! -d "$src/$name" ]; then
    # One line even where the package is installed for more than one architecture.
    source=$(dpkg-query -W -f='${source:Package}\n' "$pkg" | head -n 1)
    version=$(dpkg-query -W -f='${source:Version}\n' "$pkg" | head -n 1)
    apt_setup
    rm -rf "$src/.fetch" && mkdir -p "$src/.fetch"
    # The exact version, or (a security update whose source the archive no longer serves) the
    # archive's own source of the same upstream version.
    if ! (cd "$src/.fetch" && APT_CONFIG=$apt_dir/apt.conf apt-get source -qq "$source=$version" >/dev/null 2>&1); then
      local upstream=${version#*:} offered
      upstream=${upstream%-*}
      offered=$(APT_CONFIG=$apt_dir/apt.conf apt-cache showsrc "$source" | sed -n 's/^Version: //p' | head -n 1)
      offered=${offered#*:}
      if [ "${offered%-*}" != "$upstream" ]; then
        echo "no source for $source $version (the archive has ${offered:-none})" >&2
        exit 1
      fi
      echo "($source $version is not served: using $offered) " >&2
      (cd "$src/.fetch" && APT_CONFIG=$apt_dir/apt.conf apt-get source -qq "$source" >/dev/null)
    fi
    local dir
    dir=$(find "$src/.fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$dir" "$src/$name"
    rm -rf "$src/.fetch"
  fi
  echo "$src/$name"
}

cmake_lib() {
  local dir=$1
  shift
  cmake -S "$dir" -B "$dir/_build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null
  cmake --build "$dir/_build" -j"$jobs" >/dev/null
  cmake --install "$dir/_build" >/dev/null
}

step() {
  local stamp=$prefix/.done-$1
  [ -f "$stamp" ] && return
  local start=$SECONDS
  printf 'windows deps: %s... ' "$1"
  "build_$1"
  touch "$stamp"
  echo "done in $((SECONDS - start)) s"
}

build_zlib() {
  local dir
  dir=$(fetch zlib1g-dev zlib)
  # The static library only: the shared one would be picked up by libpng and the programs.
  mkdir -p "$dir/_build" "$prefix/lib" "$prefix/include" "$prefix/licences"
  (cd "$dir/_build" && rm -f ./*.o "$prefix/lib/libz.a" &&
    $host-gcc-posix -O2 -c -I.. ../{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c &&
    $host-ar rcs "$prefix/lib/libz.a" ./*.o)
  install -m644 -t "$prefix/include" "$dir/zlib.h" "$dir/zconf.h"
  install -m644 "$dir/LICENSE" "$prefix/licences/zlib.txt"
}

build_libpng() {
  local dir
  dir=$(fetch libpng-dev libpng)
  cmake_lib "$dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a"
  install -D -m644 "$dir/LICENSE" "$prefix/licences/libpng.txt"
}

build_sdl2() {
  local dir
  dir=$(fetch libsdl2-dev sdl2)
  cmake_lib "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
  install -D -m644 "$dir/LICENSE.txt" "$prefix/licences/SDL2.txt"
}

build_libxmp() {
  local dir
  dir=$(fetch libxmp-dev libxmp)
  (cd "$dir" && ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
    CC=$host-gcc-posix >/dev/null && make -j"$jobs" >/dev/null && make install >/dev/null)
  install -D -m644 "$dir/docs/COPYING.LIB" "$prefix/licences/libxmp.txt"
}

build_cli11() {
  local dir
  dir=$(fetch libcli11-dev cli11)
  cmake_lib "$dir" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF -DCLI11_BUILD_DOCS=OFF
  install -D -m644 "$dir/LICENSE" "$prefix/licences/CLI11.txt"
  # stb_truetype (retrace-tool's font rasteriser) is one header too: Debian's own copy.
  install -D -m644 /usr/include/stb/stb_truetype.h "$prefix/include/stb/stb_truetype.h"
}

build_ffmpeg() {
  local dir
  dir=$(fetch ffmpeg ffmpeg)
  mkdir -p "$dir/_build"
  # Only what the recordings use: raw video and PCM in, FFV1 or raw video with PCM into .avi and
  # .mkv out, the scaler for the enlargement, and the pipes and files they come through.
  (cd "$dir/_build" && ../configure --prefix="$prefix/ffmpeg" --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$host- --enable-cross-compile --pkg-config=false --disable-everything \
    --disable-autodetect --disable-doc --disable-network --disable-debug --disable-ffplay \
    --disable-ffprobe --enable-static --disable-shared --enable-w32threads \
    --enable-protocol=file,pipe --enable-demuxer=rawvideo,pcm_s16le,avi,matroska \
    --enable-decoder=rawvideo,pcm_s16le,ffv1,zmbv,flac \
    --enable-encoder=rawvideo,pcm_s16le,ffv1,zmbv,flac \
    --enable-muxer=avi,matroska,rawvideo,framecrc,framemd5,null \
    --enable-parser=flac --enable-bsf=null \
    --enable-filter=scale,format,null,anull,aresample,pad,fps,setsar,setdar,aformat \
    --enable-zlib --extra-cflags=-I$prefix/include --extra-ldflags="-static -L$prefix/lib" --enable-swscale --enable-swresample >/dev/null)
  make -C "$dir/_build" -j"$jobs" >/dev/null
  make -C "$dir/_build" install >/dev/null
  install -D -m644 "$dir/COPYING.LGPLv2.1" "$prefix/licences/ffmpeg.txt"
}

step zlib
step libpng
step sdl2
step libxmp
step cli11
[ $with_ffmpeg -eq 1 ] && step ffmpeg
exit 0
