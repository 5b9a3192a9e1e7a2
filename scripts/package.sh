#!/usr/bin/env bash
# Builds the Debian packages fmdeo_VERSION_ARCH.deb (the program, the
# libraries, no toolkit) and fmdeo-desktop_VERSION_ARCH.deb (the desktop
# windows) with CPack in their own build folder (default build/package) and
# prints their paths, fmdeo's first, one a line. Their Depends are computed by
# dpkg-shlibdeps from the binaries. Install them with
# `apt-get install ./fmdeo_VERSION_ARCH.deb ./fmdeo-desktop_VERSION_ARCH.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}

scripts/install-deps.sh >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/fmdeo_*.deb "$build"/fmdeo-desktop_*.deb
(cd "$build" && cpack -G DEB >&2)
for package in "$build"/fmdeo_*.deb "$build"/fmdeo-desktop_*.deb; do
  echo "$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"
done
