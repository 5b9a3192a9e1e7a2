#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo use.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libcairo2-dev libfontconfig-dev fonts-liberation
  libcups2-dev cups cups-daemon cups-client cups-core-drivers acl
  libpq-dev postgresql
  libwmf-bin fonts-urw-base35 poppler-utils
  clang libclang-rt-14-dev
  libgtkmm-3.0-dev xvfb xdotool xclip x11-apps imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
