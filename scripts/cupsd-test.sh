#!/bin/sh
# A private CUPS scheduler for the printing tests.
#
#   cupsd-test.sh start DIR   starts it with everything under DIR and prints
#                             the line to export: CUPS_SERVER=DIR/cups.sock
#   cupsd-test.sh stop DIR    stops it
#
# The scheduler listens only on the socket DIR/cups.sock (no TCP port) and
# has one PDF queue, "fmdeo-test", whose device is the file
# DIR/out/printed.pdf: a PDF job's document lands there as it was sent. The
# scheduler's own log is DIR/log/error_log.
set -eu

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
socket=$dir/cups.sock
pidfile=$dir/cupsd.pid
cupsd=${CUPSD:-/usr/sbin/cupsd}
lpadmin=${LPADMIN:-/usr/sbin/lpadmin}

is_running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

start() {
  if is_running; then
    echo "cupsd-test: already running in $dir" >&2
    exit 1
  fi
  [ ${#socket} -lt 100 ] || { echo "cupsd-test: path too long for a socket: $socket" >&2; exit 1; }
  [ -x "$cupsd" ] || { echo "cupsd-test: $cupsd not found (Debian package cups-daemon)" >&2; exit 1; }
  mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state" \
    "$dir/log" "$dir/out"
  rm -f "$socket" "$dir/out/printed.pdf"
  chmod 0777 "$dir/out"
  # Filters and backends run as an unprivileged user when started by root.
  if [ "$(id -u)" -eq 0 ]; then
    user=lp
    id -u lp >/dev/null 2>&1 || user=nobody
    group=$(id -gn "$user")
    system_group=root
    # The filters must reach the spool below DIR.
    chmod go+x "$dir"
  else
    user=$(id -un)
    group=$(id -gn)
    system_group=$group
  fi
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerKeychain $dir/etc/ssl
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
SystemGroup $system_group
User $user
Group $group
ConfigFilePerm 0600
LogFilePerm 0600
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel ${CUPSD_LOG_LEVEL:-info}
Listen $socket
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
PreserveJobFiles No
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  # In the foreground of a detached shell, so that its pid is known and it
  # holds none of the caller's descriptors.
  (
    cd "$dir"
    exec "$cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
      </dev/null >"$dir/log/cupsd.out" 2>&1
  ) &
  echo $! >"$pidfile"
  tries=0
  until CUPS_SERVER=$socket lpstat -r 2>/dev/null | grep -q "is running"; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! is_running; then
      echo "cupsd-test: the scheduler did not start; see $dir/log" >&2
      cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -n 20 >&2
      stop
      exit 1
    fi
    sleep 0.1
  done
  # A PDF printer whose only filter copies the document as it is.
  cat >"$dir/fmdeo-test.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FMDEOTST.PPD"
*Manufacturer: "FMDEO"
*Product: "(FMDEO test printer)"
*ModelName: "FMDEO test printer"
*ShortNickName: "FMDEO test printer"
*NickName: "FMDEO test printer, PDF to a file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/pdf application/vnd.cups-pdf 0 gziptoany"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/Letter: "0 0 612 792"
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: Letter
*PaperDimension Letter/Letter: "612 792"
*PaperDimension A4/A4: "595 842"
PPD
  CUPS_SERVER=$socket "$lpadmin" -p fmdeo-test -E -v "file:$dir/out/printed.pdf" \
    -P "$dir/fmdeo-test.ppd" \
    >"$dir/log/lpadmin.out" 2>&1 || {
    echo "cupsd-test: cannot add the queue fmdeo-test:" >&2
    cat "$dir/log/lpadmin.out" >&2
    stop
    exit 1
  }
  echo "CUPS_SERVER=$socket"
}

stop() {
  if is_running; then
    pid=$(cat "$pidfile")
    kill -TERM "$pid" 2>/dev/null || true
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do
      tries=$((tries + 1))
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile" "$socket"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
