#!/usr/bin/env bash
# Builds the Debian package fmdeo_VERSION_ARCH.deb with CPack in its own
# build folder (default build/package) and prints the package's path.
# Its Depends are computed by dpkg-shlibdeps from the binaries. Install it
# with `apt-get install ./fmdeo_VERSION_ARCH.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}

scripts/install-deps.sh >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/fmdeo_*.deb
(cd "$build" && cpack -G DEB >&2)
package=$(ls "$build"/fmdeo_*.deb)
echo "$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"
