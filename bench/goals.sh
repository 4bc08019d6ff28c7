#!/bin/sh
# The small-file goals in one command: builds what it runs, then times the program (packwart --run
# on a generated job file, as users run it) and the streaming zip writer against zip, zip -u and
# unzip (A B A B, medians) on the generated data sets.
# Usage: bench/goals.sh [BUILD_DIR] [RUNS] [TASKS]   (default: build, 3 runs, all tasks)
# The data sets (about 7 GB of small files with T1M) go to $DATA or /tmp/packwart-peers.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
tasks=${3:-create-T1M,stream-T1M,create-D2,stream-D2,create-S300,stream-S300,create-D1,stream-D1,update-D2-none,update-D2-1000,list-T1M,extract-T1M,extract-D2}
generator=$root/../shared/perf/gen_datasets.py
[ -f "$generator" ] || generator=/work/shared/perf/gen_datasets.py
cmake --build "$build" --target packwart bench_engine bench_streamwriter bench_jobfile >&2
exec python3 "$root/bench/compare_peers.py" --bench "$build/bench/bench_engine" \
    --streamer "$build/bench/bench_streamwriter" --program "$build/src/packwart" \
    --jobfile "$build/bench/bench_jobfile" \
    --generator "$generator" --data "${DATA:-/tmp/packwart-peers}" --runs "$runs" --tasks "$tasks"
