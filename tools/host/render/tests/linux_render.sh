#!/bin/sh
# The Linux half of the cross-platform render comparison: the demo signal through the Linux
# korvel-host and korvel.clap. Exits 77, which the test counts as skipped, without a Linux build.
#   linux_render.sh LINUX_BUILD_DIR IN.wav OUT.wav
set -eu
build=$1
in=$2
out=$3
rm -f "$in" "$out"
for file in "$build/tools/host/korvel-host" "$build/korvel.clap" \
  "$build/tools/demo-signal/korvel-demo-signal"; do
  if [ ! -e "$file" ]; then
    echo "skipped: no Linux build to compare with ($file is missing): build the release preset," \
      "or point KORVEL_LINUX_BUILD at a Linux build"
    exit 77
  fi
done
mkdir -p "$(dirname "$in")" "$(dirname "$out")"
"$build/tools/demo-signal/korvel-demo-signal" generate "$in"
"$build/tools/host/korvel-host" render "$build/korvel.clap" "$in" "$out"
