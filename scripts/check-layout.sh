#!/usr/bin/env bash
# Checks that the folders include one another one way only, as the layout
# table of README.md draws it: each folder includes only itself and the
# folders listed for it below, and nothing but desktop/ includes a toolkit
# header. Prints every include that breaks the rule and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the folders it may include besides itself ("platform" is the root
# of platform/, "platform/X" one of its rooms).
declare -A may=(
  [platform]=""
  [platform/db]="platform"
  [platform/files]="platform"
  [platform/pages]="platform platform/files"
  [platform/report]="platform platform/pages platform/files"
  [platform/face]="platform platform/report platform/pages platform/files"
  [desktop]="platform platform/face platform/report platform/pages platform/files"
  [host]="platform platform/db platform/face platform/pages platform/files platform/report"
  [form]="host platform platform/face platform/report platform/pages"
  [procedure]="form host platform platform/db platform/face platform/report platform/pages platform/files"
  [selection]="procedure form host platform platform/db platform/face platform/report platform/pages platform/files"
  [output]="procedure form host platform platform/db platform/face platform/report platform/pages platform/files"
  [body]="selection procedure form host platform platform/db platform/face platform/report platform/pages platform/files"
)

broken=0
for folder in "${!may[@]}"; do
  for file in $(git ls-files "$folder/*.h" "$folder/*.cc" | grep -E "^$folder/[^/]+$"); do
    while IFS= read -r included; do
      target=$(dirname "$included")
      [ "$target" = "$folder" ] && continue
      allowed=0
      for ok in ${may[$folder]}; do [ "$target" = "$ok" ] && allowed=1; done
      if [ $allowed = 0 ]; then
        echo "$file includes $included: $folder/ may include only ${may[$folder]:-its own files}"
        broken=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
    if [ "$folder" != desktop ] && grep -qE '^#include <(gtk|gtkmm|gdk|gdkmm|glibmm|sigc\+\+)' "$file"; then
      echo "$file includes a toolkit header: only desktop/ may"
      broken=1
    fi
  done
done
# The run is the lifecycle: no file outside procedure/ defines a member of a
# class that procedure/ declares.
classes=$(sed -n 's/^\(class\|struct\) \([A-Za-z_]*\)\( final\)\?\( :[^{]*\)\? {.*/\2/p' procedure/*.h | sort -u | paste -sd'|')
if [ -n "$classes" ]; then
  while IFS= read -r hit; do
    [ -z "$hit" ] && continue
    echo "$hit: defines a member of a class of procedure/ outside procedure/"
    broken=1
  done < <(git ls-files '*.cc' | grep -v '^procedure/' | grep -v '^tests/' |
    xargs grep -nE "^[A-Za-z].*\b($classes)::[A-Za-z_~]+\(" 2>/dev/null || true)
fi
[ $broken = 0 ] && echo "layout: every folder includes one way"
exit $broken
