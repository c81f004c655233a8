# Shared by the scripts: source it, do not run it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KPIX_JOBS:-$(nproc)}

library_packages=(g++ cmake ninja-build libhwy-dev libvpx-dev libde265-dev)
media_packages=(ffmpeg mkvtoolnix flac lame)
clang_packages=(clang libclang-rt-dev llvm)

# The output of the steps below goes to build/SCRIPT.log, which each run of the script starts afresh.
log=$root/build/$(basename "$0").log
log_started=

# step SENTENCE COMMAND...: says SENTENCE, and runs the command with its output in the log. When it fails,
# the end of the log is shown.
step() {
  local sentence=$1 status=0
  shift
  if [[ -z $log_started ]]; then
    mkdir -p "$root/build"
    : >"$log"
    log_started=1
  fi
  echo "$sentence" >&2
  echo "== $sentence" >>"$log"
  "$@" >>"$log" 2>&1 || status=$?
  ((status == 0)) && return 0
  echo "That failed ($status). The end of $log:" >&2
  tail -n 40 "$log" >&2
  return "$status"
}

# Installs those of the named Debian packages that are missing, and says so.
need_packages() {
  local package missing=() as_root=()
  for package; do
    [[ $(dpkg-query -W -f '<${db:Status-Status}>' "$package" 2>/dev/null) == *'<installed>'* ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || as_root=(sudo)
  step "Updating the package lists" "${as_root[@]}" apt-get update -qq
  step "Installing missing packages: ${missing[*]}" "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]: builds in build/PRESET. Warnings are errors when CI is set.
build() {
  local preset=$1 werror=OFF
  shift
  [[ -z ${CI:-} ]] || werror=ON
  step "Configuring build/$preset" \
    cmake -S "$root" --preset "$preset" -DKPIX_WERROR=$werror --log-level=WARNING --no-warn-unused-cli
  step "Building ${*:-everything} in build/$preset" cmake --build "$root/build/$preset" -j "$jobs" ${1:+--target "$@"}
}
