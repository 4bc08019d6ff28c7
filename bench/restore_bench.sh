#!/bin/sh
# Restore speed and memory against Info-ZIP's unzip, both into an empty folder each run.
# Usage: bench/restore_bench.sh BUILD_DIR WORK_DIR
#   WORK_DIR receives the data sets of shared/perf/gen_datasets.py (D1: ~300 MB in ~3,000 files,
#   D2: 100,000 small files), their archives made by zip, and the restored trees.
# Prints /usr/bin/time -v's figures (wall time, peak RSS) for one run of each program per data
# set, and for a 5 GiB entry of a sparse file (zip64), whose restore must hold only a few MB.
set -eu
build=$(cd "$1" && pwd)
work=$2
packwart=$build/src/packwart
mkdir -p "$work"
if [ ! -d "$work/data" ]; then
    DATA_ROOT=$work/data python3 "$(dirname "$0")/../../shared/perf/gen_datasets.py" D1 D2 ||
        DATA_ROOT=$work/data python3 /work/shared/perf/gen_datasets.py D1 D2
fi
for set in "$work"/data/*; do
    name=$(basename "$set")
    [ -f "$work/$name.zip" ] || (cd "$set" && zip -qr "$work/$name.zip" .)
done
if [ ! -f "$work/sparse.zip" ]; then
    mkdir -p "$work/sparse" && truncate -s 5G "$work/sparse/big.bin"
    (cd "$work/sparse" && zip -q "$work/sparse.zip" big.bin)
fi

times=$work/times.txt
: >"$times"
measure() { # label, command...
    label=$1
    shift
    /usr/bin/time -a -o "$times" -f "$label: %e s wall, %M KB peak RSS, exit %x" "$@" \
        >/dev/null 2>&1
}
for archive in "$work"/*.zip; do
    name=$(basename "$archive" .zip)
    rm -rf "$work/out-p" "$work/out-u"
    measure "$name packwart" "$packwart" --extract "$archive" --to "$work/out-p"
    measure "$name unzip" unzip -q "$archive" -d "$work/out-u"
    diff -r "$work/out-p" "$work/out-u" >/dev/null && echo "$name: trees equal" >>"$times"
    rm -rf "$work/out-p" "$work/out-u"
done
cat "$times"
