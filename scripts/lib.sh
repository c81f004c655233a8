# Shared by the scripts: source it, do not run it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KPIX_JOBS:-$(nproc)}

library_packages=(g++ cmake ninja-build libhwy-dev libvpx-dev libde265-dev)
media_packages=(ffmpeg mkvtoolnix flac lame)
clang_packages=(clang libclang-rt-dev llvm)

# Installs those of the named Debian packages that are missing, and says so.
need_packages() {
  local package missing=() as_root=()
  for package; do
    [[ $(dpkg-query -W -f '<${db:Status-Status}>' "$package" 2>/dev/null) == *'<installed>'* ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  ((EUID == 0)) || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# build PRESET [TARGET...]: builds in build/PRESET. Warnings are errors when CI is set.
build() {
  local preset=$1 werror=OFF
  shift
  [[ -z ${CI:-} ]] || werror=ON
  cmake -S "$root" --preset "$preset" -DKPIX_WERROR=$werror --log-level=WARNING --no-warn-unused-cli >/dev/null
  cmake --build "$root/build/$preset" -j "$jobs" ${1:+--target "$@"}
}
