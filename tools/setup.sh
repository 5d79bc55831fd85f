#!/usr/bin/env bash
# Shared set-up of ./corvalen and ./test: install what is missing, configure and build.
# Usage: tools/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
shift

missing=()
while read -r pkg; do
  case "$pkg" in ''|'#'*) continue ;; esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done <"$root/tools/packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  echo "corvalen: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Let ccache share results between clones of the repository (CI builds in a fresh clone).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
fi
jobs=${CORVALEN_JOBS:-$(nproc)}
# CORVALEN_TARGETS limits the build to those targets; CORVALEN_QUIET_LOG sends the build's
# output to that file and shows one progress line, the warnings and the errors (tools/progress).
target_args=()
for t in ${CORVALEN_TARGETS:-}; do target_args+=(--target "$t"); done
if [ -n "${CORVALEN_QUIET_LOG:-}" ]; then
  status=0
  cmake --build "$build" -j "$jobs" "${target_args[@]}" 2>&1 |
    "$root/tools/progress" build "$CORVALEN_QUIET_LOG" >&2 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "corvalen: the build failed; its log is $CORVALEN_QUIET_LOG" >&2
    exit "$status"
  fi
else
  cmake --build "$build" -j "$jobs" "${target_args[@]}"
fi
