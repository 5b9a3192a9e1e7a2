#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests, the fuzz targets and
# the demo use: the one list of them. Nothing names a compiler version; the
# unversioned packages follow the distribution's default clang.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  libcli11-dev nlohmann-json3-dev libutfcpp-dev libgtest-dev libgmock-dev
  libcairo2-dev libfontconfig-dev fonts-liberation
  libcups2-dev cups cups-daemon cups-client cups-core-drivers
  libpq-dev postgresql
  libwmf-bin fonts-urw-base35 poppler-utils
  clang libclang-rt-dev clang-format
  help2man dpkg-dev file man-db gettext
  libxlsxwriter-dev zlib1g-dev python3-openpyxl libreoffice-calc-nogui locales
  libgtkmm-3.0-dev xvfb xdotool xclip x11-apps imagemagick
  python3-reportlab time strace
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Another package installation (an unattended upgrade, a second build) may
# hold one of apt's locks: the dpkg lock, which DPkg::Lock::Timeout makes apt
# wait for, and the package lists' and the downloads' locks
# (/var/lib/apt/lists/lock, /var/cache/apt/archives/lock), which apt does not
# wait for: a command that finds one of those held is tried again every 5
# seconds. Either way the wait lasts at most lock_minutes.
lock_minutes=10
deadline=$((SECONDS + lock_minutes * 60))
apt_waiting() {
  local log status
  log=$(mktemp)
  while :; do
    status=0
    apt-get -o "DPkg::Lock::Timeout=$((deadline - SECONDS > 0 ? deadline - SECONDS : 0))" \
      "$@" 2>"$log" || status=$?
    if [ "$status" -ne 0 ] && grep -q 'Could not get lock\|Unable to lock' "$log" &&
      [ "$SECONDS" -lt "$deadline" ]; then
      sleep 5
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return "$status"
  done
}
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  echo "(if another package installation holds apt's locks, this waits up to $lock_minutes minutes for them)"
  export DEBIAN_FRONTEND=noninteractive
  apt_waiting update -qq
  apt_waiting install -y -qq "${missing[@]}" >/dev/null
fi
# The workbook tests read numbers back under a Spanish (Colombia) locale.
if ! locale -a 2>/dev/null | tr -d - | grep -qix 'es_CO.utf8'; then
  localedef -i es_CO -c -f UTF-8 -A /usr/share/locale/locale.alias es_CO.UTF-8
fi
