#!/usr/bin/env bash
# Builds the Debian package and checks it installed into a fresh prefix, as
# unpacked by dpkg and as `cmake --install --prefix` lays it out: the
# version, `init`, `sample`, a run whose export equals the build folder's
# byte for byte, the manual page, a C host built against the installed
# header and pkg-config file that loads libfmdeo.so and finds FMDEO, and the
# example host of host/examples that makes a whole run through the C
# interface of the host's libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/package

fail() {
  echo "package test: $*" >&2
  exit 1
}

mapfile -t debs < <(scripts/package.sh "$build")
deb=${debs[0]}
desktop_deb=${debs[1]:-}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
[ "${#debs[@]}" = 2 ] || fail "packages made: ${debs[*]}"
[ "$(basename "$deb")" = "fmdeo_${version}_${arch}.deb" ] || fail "package named $deb"
[ "$(basename "$desktop_deb")" = "fmdeo-desktop_${version}_${arch}.deb" ] ||
  fail "desktop package named $desktop_deb"
for d in "$deb" "$desktop_deb"; do
  [ "$(dpkg-deb -f "$d" Version)" = "$version" ] || fail "$d: version is not $version"
  echo "package: $d"
done

# Each package carries its copyright file in the machine-readable format, and
# both name the one maintainer.
for d in "$deb" "$desktop_deb"; do
  name=$(dpkg-deb -f "$d" Package)
  dpkg-deb --fsys-tarfile "$d" | tar -xO "./usr/share/doc/$name/copyright" 2>/dev/null |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$d: no usr/share/doc/$name/copyright in the machine-readable format"
done
maintainer=$(sed -n 's/^FMDEO_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
for d in "$deb" "$desktop_deb"; do
  [ "$(dpkg-deb -f "$d" Maintainer)" = "$maintainer" ] || fail "$d: maintainer is not $maintainer"
done

# The Depends come from dpkg-shlibdeps: the runtime packages of the
# libraries the binaries link, and apt can satisfy them.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libc6 libstdc++6 libsqlite3-0 libpq5 libcairo2 libfontconfig1 libcups2; do
  [[ ", $depends," == *", $p "* ]] || fail "Depends lacks $p: $depends"
done
# fmdeo runs on a server without a desktop: nothing of a toolkit in its
# Depends; the windows are fmdeo-desktop's, which it recommends.
if grep -Eio 'lib(gtk|gdk|atk|pango|glibmm|sigc|x11|wayland)[^ ,]*' <<<"$depends"; then
  fail "fmdeo depends on a toolkit: $depends"
fi
[[ ", $(dpkg-deb -f "$deb" Recommends)," == *", fmdeo-desktop,"* ]] ||
  fail "fmdeo does not recommend fmdeo-desktop"
desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
for p in "fmdeo (= $version)" libgtkmm-3.0-1v5; do
  [[ ", $desktop_depends," == *", $p"[\ ,]* ]] || fail "fmdeo-desktop's Depends lack $p: $desktop_depends"
done
apt-get install --simulate -qq "$deb" >/dev/null || fail "apt-get cannot install $deb"
apt-get install --simulate -qq "$deb" "$desktop_deb" >/dev/null ||
  fail "apt-get cannot install $deb and $desktop_deb"

tmp=$(mktemp -d /tmp/fmdeo-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# Nothing from the caller's environment may point the program elsewhere,
# and no window or terminal may ask.
run() { env -u FMDEO_LIBRARY -u DISPLAY -u WAYLAND_DISPLAY "$@" </dev/null; }

# The build folder's export, the reference for every installed tree.
run "$build/bin/fmdeo" sample "$tmp/nomina.db" --settlements 25 --seed 14 >/dev/null
run_args=(--kind Global --dest Archivo --no-print --clock 2025-03-14T09:30:00)
mkdir "$tmp/build-out"
cp "$tmp/nomina.db" "$tmp/build.db"
run "$build/bin/fmdeo" run --db "$tmp/build.db" "${run_args[@]}" --out "$tmp/build-out/T"
[ -s "$tmp/build-out/T.qxt" ] || fail "the build folder's run wrote no export"

# Every RUNPATH is relative to its binary and has no empty entry (which the
# loader reads as the current folder): installed and in the build folder.
runpaths_sound() {
  local elf runpath
  for elf in "$@"; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ -n "$runpath" ] || fail "$elf has no RUNPATH"
    case ":$runpath:" in
      *::*) fail "$elf: RUNPATH $runpath has an empty entry" ;;
    esac
    [[ "$runpath" == '$ORIGIN'* ]] || fail "$elf: RUNPATH $runpath is not relative to it"
  done
}
build_libdir=$build/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
runpaths_sound "$build/bin/fmdeo" "$build_libdir"/lib*.so.*.* "$build_libdir"/fmdeo/*.so

dpkg -x "$deb" "$tmp/dpkg"
dpkg -x "$desktop_deb" "$tmp/dpkg"
DESTDIR="$tmp/cmake" cmake --install "$build" --prefix /opt/fmdeo >/dev/null

for prefix in "$tmp/dpkg/usr" "$tmp/cmake/opt/fmdeo"; do
  echo "installed tree: $prefix"
  fmdeo=$prefix/bin/fmdeo
  pc=$(find "$prefix/lib" -name fmdeo.pc)
  libdir=$(dirname "$(dirname "$pc")")

  # Every file carries the version.
  [ "$(run "$fmdeo" --version)" = "fmdeo $version" ] || fail "$fmdeo --version"
  for lib in libfmdeo libfmdeo_platform libfmdeo_host; do
    [ -f "$libdir/$lib.so.$version" ] || fail "no $libdir/$lib.so.$version"
  done
  grep -q "^#define FMDEO_VERSION \"$version\"$" "$prefix/include/fmdeo.h" || fail "fmdeo.h version"
  grep -q "^Version: $version$" "$pc" || fail "fmdeo.pc version"
  for engine in sqlite postgresql; do
    sql=$prefix/share/fmdeo/schema/$engine.sql
    [ "$(head -n 1 "$sql")" = "-- fmdeo $version" ] || fail "$sql version line"
    tail -n +2 "$sql" | cmp -s - "host/schema/$engine.sql" || fail "$sql differs from the source"
  done
  cmp -s "$prefix/share/doc/fmdeo/README.md" README.md || fail "README not installed"

  # fmdeo finds its libraries relative to itself, none from the build folder.
  # shellcheck disable=SC2016
  readelf -d "$fmdeo" | grep -q 'RUNPATH.*\[\$ORIGIN/\.\./lib' || fail "$fmdeo has no relative RUNPATH"
  ! readelf -d "$fmdeo" "$libdir"/lib*.so.*.* | grep -F "$root" || fail "a build path left in an RPATH"
  runpaths_sound "$fmdeo" "$libdir"/lib*.so.*.* "$libdir"/fmdeo/*.so

  run "$fmdeo" init "$tmp/init.db" >/dev/null
  [ "$(sqlite3 "$tmp/init.db" "SELECT count(*) FROM sqlite_master WHERE name = 'LQE'")" = 1 ] ||
    fail "init made no LQE table"
  rm -f "$tmp/init.db"*
  run "$fmdeo" sample "$tmp/sample.db" --settlements 25 --seed 14 >/dev/null
  [ "$(sqlite3 "$tmp/sample.db" .dump)" = "$(sqlite3 "$tmp/nomina.db" .dump)" ] ||
    fail "the installed sample differs from the build folder's"
  rm -f "$tmp/sample.db"*

  out=$tmp/out-$(basename "$prefix")
  mkdir "$out"
  cp "$tmp/nomina.db" "$out/run.db"
  LD_DEBUG=files run "$fmdeo" run --db "$out/run.db" "${run_args[@]}" --out "$out/T" \
    2>"$out/ld.log" || fail "the installed run failed: $(grep -v '^ *[0-9]*:' "$out/ld.log")"
  loaded=$(sed -n 's/.*file=\([^ ]*libfmdeo\.so\) .*dynamically loaded.*/\1/p' "$out/ld.log")
  if [ -z "$loaded" ] || [ "$(realpath "$loaded")" != "$(realpath "$libdir/libfmdeo.so")" ]; then
    fail "the installed fmdeo loaded ${loaded:-no libfmdeo.so}, not $libdir/libfmdeo.so"
  fi
  ! grep -F "$root/build" "$out/ld.log" || fail "the installed fmdeo loaded from the build folder"
  # A run without windows maps nothing of the toolkit, and neither library
  # that a host loads names one.
  ! grep -Eo 'file=[^ ]*lib(gtk|gdk|atk|pangomm|glibmm|sigc|wayland)[^ ]*' "$out/ld.log" ||
    fail "a run without windows loaded the toolkit"
  ! readelf -d "$libdir/libfmdeo_platform.so.$version" "$libdir/libfmdeo.so" |
    grep -Ei 'NEEDED.*(gtk|gdk|atk|pango|glibmm|sigc)' || fail "a library links the toolkit"
  # The desktop module lies where the platform looks for it, and finds the
  # platform library beside it.
  module=$libdir/fmdeo/fmdeo-desktop.so
  [ -f "$module" ] || fail "no $module"
  ! ldd "$module" | grep -E 'not found|'"$root" || fail "$module does not resolve"
  cmp "$out/T.qxt" "$tmp/build-out/T.qxt" || fail "the installed export differs"

  # The manual page renders, without warnings, with what the help cannot say.
  page=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/fmdeo.1.gz" 2>"$tmp/man.err")
  [ ! -s "$tmp/man.err" ] || fail "man: $(cat "$tmp/man.err")"
  # The paths it names are those of the prefix it is installed under.
  installed_prefix=${prefix#"$tmp/dpkg"}
  installed_prefix=${installed_prefix#"$tmp/cmake"}
  for text in "fmdeo run:" "--dest" "DESTINATIONS" "MetaFile" "FILES" "EXIT STATUS" "130" \
    "ENVIRONMENT" "FMDEO_LIBRARY" "PGPASSWORD" "EXAMPLES" "FOR HOSTS" "QXF:TMPFILE" \
    "$installed_prefix/share/fmdeo/schema/" "fmdeo $version"; do
    grep -qF -- "$text" <<<"$page" || fail "the manual page lacks \"$text\""
  done
  ! grep -qF -- "%PREFIX%" <<<"$page" || fail "the manual page names no prefix"

  # A host in C against the installed header and pkg-config file.
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  [ "$(pkg-config --variable=pcfiledir fmdeo)" = "$libdir/pkgconfig" ] || fail "pkg-config found another fmdeo.pc"
  [ "$(pkg-config --modversion fmdeo)" = "$version" ] || fail "pkg-config --modversion"
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags fmdeo) \
    tests/install_host.c -ldl -o "$out/install_host"
  pc_libdir=$(pkg-config --variable=libdir fmdeo)
  [ "$(realpath "$pc_libdir")" = "$(realpath "$libdir")" ] || fail "fmdeo.pc libdir $pc_libdir"
  [ "$("$out/install_host" "$pc_libdir")" = \
    "FMDEO found in $pc_libdir/libfmdeo.so, header version $version" ] || fail "the C host"
  # ... and one that links the library directly, as the Libs line says.
  # shellcheck disable=SC2046
  cc -std=c11 $(pkg-config --cflags fmdeo) tests/install_host.c -Wl,--no-as-needed \
    $(pkg-config --libs fmdeo) -ldl -o "$out/install_host_linked"
  readelf -d "$out/install_host_linked" | grep -q 'NEEDED.*\[libfmdeo\.so\.' ||
    fail "the Libs line does not link libfmdeo.so"

  # The host's libraries' C interface: its header, its link name, only the
  # C functions in its public version, and the example host built against
  # the tree writes the export that the installed fmdeo writes.
  [ -f "$prefix/include/fmdeo_host.h" ] || fail "no $prefix/include/fmdeo_host.h"
  [ "$(readlink "$libdir/libfmdeo_host.so")" = "libfmdeo_host.so.1" ] ||
    fail "no link name $libdir/libfmdeo_host.so"
  public=$(nm -D --defined-only --with-symbol-versions "$libdir/libfmdeo_host.so.$version" |
    sed -n 's/.* \([^ ]*\)@@FMDEO_HOST_1$/\1/p')
  grep -qx fmdeo_host_set_database <<<"$public" || fail "fmdeo_host_set_database not exported"
  ! grep -v '^fmdeo_host_' <<<"$public" || fail "FMDEO_HOST_1 exports more than the C interface"
  example=$prefix/share/doc/fmdeo/examples/global_export.c
  cmp -s "$example" host/examples/global_export.c || fail "the example host is not installed"
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags fmdeo) \
    "$example" $(pkg-config --libs fmdeo) -Wl,-rpath,"$pc_libdir" -o "$out/global_export"
  mkdir "$out/example"
  cp "$tmp/nomina.db" "$out/example/nomina.db"
  (cd "$out/example" && run "$out/global_export" >/dev/null) || fail "the example host failed"
  mkdir "$out/example-run"
  cp "$tmp/nomina.db" "$out/example-run/nomina.db"
  (cd "$out/example-run" &&
    run "$fmdeo" run --kind Global --dest Archivo --out LQ --no-print --user nomina 2>/dev/null) ||
    fail "the installed run of the example's options failed"
  cmp "$out/example/LQ.qxt" "$out/example-run/LQ.qxt" || fail "the example host's export differs"
done
echo "package test: all checks passed"
