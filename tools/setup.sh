#!/usr/bin/env bash
# Installs the Debian packages that the named purposes lack: setup.sh build test ...
set -euo pipefail

build=(
  g++ cmake ninja-build ccache mold pkg-config
  libhwy-dev libsdl2-dev libfreetype-dev libfontconfig-dev libffi-dev libcurl4-openssl-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libfluidsynth-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  fonts-ipafont-gothic timgm6mb-soundfont ca-certificates xdg-utils
)
test=(
  libgtest-dev libgmock-dev libpixman-1-dev libosmesa6-dev libembree-dev python3
  xvfb openbox xdotool x11-utils x11-apps xclip
  imagemagick ffmpeg icoutils libxml2-utils desktop-file-utils
  openssl python3-pyftpdlib curl
  sox midicsv strace
)
clang=(clang libclang-rt-dev llvm)
lint=(clang-format clang-tidy git python3)
bench=(
  libbenchmark-dev liblzma-dev zlib1g-dev libexpat1-dev libsdl2-ttf-dev
  curl flac vorbis-tools lua5.4 python3-pygame
)

missing=()
for purpose in "$@"; do
  declare -n packages=$purpose
  for package in "${packages[@]}"; do
    status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null || true)
    [[ $status == installed ]] || missing+=("$package")
  done
done
((${#missing[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "Not a Debian system; make sure you have the equivalents of: ${missing[*]}" >&2
  exit 0
fi

as_root=(env DEBIAN_FRONTEND=noninteractive)
((EUID == 0)) || as_root=(sudo "${as_root[@]}")
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
