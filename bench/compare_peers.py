#!/usr/bin/env python3
"""Times the program's archive runs against the peer zip tools on generated data sets and prints
one table row per task: median time ratio ours/peer with its spread, both medians, CPU seconds
per wall second, peak RSS, archive sizes, whether every archive written passed unzip -t, and the
load average before and after the row (other work on the machine skews the figures).

Each pair runs ours and the peer in turn (A B A B ...), so that a machine whose speed drifts
(other builds running) affects both sides alike; the ratio of each pair is what counts.

Usage: compare_peers.py --bench BUILD/bench/bench_engine --generator gen_datasets.py
                        [--streamer BUILD/bench/bench_streamwriter] [--program BUILD/src/packwart]
                        [--jobfile BUILD/bench/bench_jobfile]
                        [--data DIR] [--runs N] [--tasks create-D1,create-D2,...]
With --program and --jobfile, create and update tasks run the program itself as users do
(packwart --run JOB.pwk, with a HOME of its own below DIR, so that its register and history stay
there), protocol listing and history record included; otherwise bench_engine runs the archive
run alone.
The data sets D1 (mixed, ~300 MB in ~3,000 files) and D2 (100,000 files of 0.5-4 KB) come from
the generator; S300 (300,000 small files), T10K/T100K/T300K/T1M (tiny files of about 200 bytes)
and BIG (one 400 MB file) are made here.
Tasks: create-SET (a run of the program vs zip -r -9), update-SET-N|none (vs zip -u),
verify-SET (the verification phase vs unzip -t), stream-SET (the streaming zip writer alone,
fed by the precompressor, vs zip -r -9: what of the new writer is wired so far), extract-SET
(the program's --extract of zip's archive of the set vs unzip), list-SET (the program's --list
of that archive vs unzip -l)."""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile


def timed(command, cwd=None):
    """Runs command under /usr/bin/time -v: (wall s, cpu s, peak RSS KB, exit code, stdout)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report, \
            tempfile.TemporaryFile() as errors:
        run = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + command, cwd=cwd,
                             stdout=subprocess.PIPE, stderr=errors)
        text = report.read()
        if run.returncode != 0:
            # A failed run is no figure: say why, from the end of what it wrote.
            errors.seek(max(0, errors.seek(0, os.SEEK_END) - 2000))
            sys.stderr.write("%s exited with %d:\n%s\n" % (
                command[0], run.returncode, errors.read().decode(errors="replace")))

    def field(name):
        return re.search(re.escape(name) + r":\s*(\S+)", text).group(1)

    wall = 0.0
    for part in field("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":"):
        wall = wall * 60 + float(part)
    cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
    return (wall, cpu, int(field("Maximum resident set size (kbytes)")), run.returncode,
            run.stdout.decode(errors="replace"))


def verification_phase(figures):
    """The verification's own wall and CPU seconds as the benchmark program prints them, in
    place of the whole run's; the peak RSS and exit code stay the run's."""
    found = re.search(r"verification: (\S+) s wall, (\S+) s CPU", figures[4])
    if not found:
        raise SystemExit("no verification figures in: " + figures[4])
    return (float(found.group(1)), float(found.group(2))) + tuple(figures[2:])


def archive_problem(path):
    """unzip -t's complaint about an archive, empty when it tests clean."""
    if not os.path.exists(path):
        return "missing"
    run = subprocess.run(["unzip", "-tqq", path], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    return "" if run.returncode == 0 else run.stdout.decode(errors="replace").strip()[:200]


def make_small_files(root, count, seed, low=512, high=4096):
    if os.path.isdir(root):
        return
    rng = random.Random(seed)
    words = [bytes(rng.choices(b"etaoinshrdlu", k=rng.randint(2, 9))) for _ in range(5000)]
    for i in range(count):
        folder = os.path.join(root, "g%02d" % (i // 30000), "b%03d" % (i // 100 % 300))
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(low, high)
        data = b" ".join(rng.choices(words, k=size // 4))[:size]
        with open(os.path.join(folder, "s%06d.txt" % i), "wb") as f:
            f.write(data)


def make_big_file(root, megabytes):
    path = os.path.join(root, "big.bin")
    if os.path.exists(path):
        return
    os.makedirs(root, exist_ok=True)
    rng = random.Random(7)
    words = [bytes(rng.choices(b"etaoinshrdlu", k=rng.randint(2, 9))) for _ in range(20000)]
    with open(path, "wb") as f:
        for _ in range(megabytes):
            text = b" ".join(rng.choices(words, k=200000))[:1 << 19]
            f.write(text + rng.randbytes((1 << 20) - len(text)))


def touch_some(folder, count):
    """Changes count files of the folder (content and time), the same ones every time."""
    files = sorted(os.path.join(d, n) for d, _, ns in os.walk(folder) for n in ns)
    for path in files[:: max(1, len(files) // count)][:count]:
        with open(path, "ab") as f:
            f.write(b"x")


def median_spread(values):
    return statistics.median(values), min(values), max(values)


def load():
    return "%.1f" % os.getloadavg()[0]


def compare(name, ours, peer, runs, prepare=None, sizes=None, checks=None, measure_ours=None,
            alternate=True):
    """One table row: ours and the peer in turn, runs times. checks: for each side, the
    archives that must pass unzip -t after every run of it. measure_ours: turns ours' figures
    into the ones compared (the default is the whole process).

    A run of the peer that is not timed comes first, so that the first timed run does not read
    a data set that the one before pushed out of the page cache (a million files read cold or
    warm differ by a factor of two). Every run starts after a sync, so that neither side pays
    for writing back the other's archive. With alternate, every second pair runs the peer
    first (A B B A); tasks whose preparation depends on the order keep ours first."""
    checks = checks or {}
    ratios, figures = [], {"ours": [], "peer": []}
    problems = set()
    load_before = load()
    if prepare:
        prepare("peer")
    timed(peer)
    for pair in range(runs):
        order = [("ours", ours), ("peer", peer)]
        if alternate and pair % 2 == 1:
            order.reverse()
        for side, command in order:
            if prepare:
                prepare(side)
            os.sync()
            result = timed(command)
            if side == "ours" and measure_ours:
                result = measure_ours(result)
            figures[side].append(result)
            for path in checks.get(side, ()):
                problem = archive_problem(path)
                if problem:
                    problems.add("%s after %s: %s" % (os.path.basename(path), side, problem))
        ratios.append(figures["ours"][-1][0] / max(figures["peer"][-1][0], 0.01))
    ratio, low, high = median_spread(ratios)
    row = "| %s | %.2fx [%.2f-%.2f] |" % (name, ratio, low, high)
    for side in ("ours", "peer"):
        walls = [f[0] for f in figures[side]]
        cpus = [f[1] / max(f[0], 0.01) for f in figures[side]]
        rss = max(f[2] for f in figures[side]) / 1024
        codes = sorted({f[3] for f in figures[side]})
        row += " %.2f s, %.2f CPU/s, %.0f MB, exit %s |" % (
            statistics.median(walls), statistics.median(cpus), rss, codes)
    if sizes and all(os.path.exists(p) for p in sizes):
        a, b = (os.path.getsize(p) for p in sizes)
        row += " %.3fx (%d / %d) |" % (a / b, a, b)
    elif sizes:
        row += " archive missing: %s |" % ", ".join(
            os.path.basename(p) for p in sizes if not os.path.exists(p))
    else:
        row += " |"
    row += " %s | %s-%s |" % (("; ".join(sorted(problems)) or "unzip -t ok") if checks else "-",
                              load_before, load())
    print(row, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "packwart-peers"))
    parser.add_argument("--streamer")
    parser.add_argument("--program")
    parser.add_argument("--jobfile")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--tasks", default="create-D1,create-D2,create-S300,create-BIG,"
                        "update-D1-10,update-D1-none,update-D2-none,verify-D1,verify-D2")
    args = parser.parse_args()
    data = os.path.abspath(args.data)
    out = os.path.join(data, "out")
    os.makedirs(out, exist_ok=True)
    bench = os.path.abspath(args.bench)
    tasks = args.tasks.split(",")
    env = dict(os.environ, DATA_ROOT=data)
    wanted = [d for d in ("D1", "D2") if any(d in t for t in tasks)
              and not os.path.isdir(os.path.join(data, d))]
    if wanted:
        subprocess.run([sys.executable, args.generator] + wanted, env=env, check=True)
    if "create-S300" in tasks:
        make_small_files(os.path.join(data, "S300"), 300000, 300)
    if "create-BIG" in tasks:
        make_big_file(os.path.join(data, "BIG"), 400)
    tiny = {"T10K": 10000, "T100K": 100000, "T300K": 300000, "T1M": 1000000}
    for name, count in tiny.items():
        if any(t.split("-")[1:2] == [name] for t in tasks):
            make_small_files(os.path.join(data, name), count, count, 150, 250)

    ours_zip, peer_zip = os.path.join(out, "ours.zip"), os.path.join(out, "peer.zip")

    if args.program and args.jobfile:
        home = os.path.join(data, "home")
        os.makedirs(home, exist_ok=True)
        os.environ["HOME"] = home
        os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

    def ours(folder, *extra):
        if not (args.program and args.jobfile):
            return [bench, "folder", os.path.join(data, folder), ours_zip] + list(extra)
        job = os.path.join(out, "%s-%s.pwk" % (folder, "-".join(extra) or "create"))
        subprocess.run([os.path.abspath(args.jobfile), os.path.join(data, folder), ours_zip, job]
                       + [flag for flag in extra if flag == "update"]
                       + ([] if "noverify" in extra else ["verify"]), check=True)
        # The protocol listing goes to standard output, which timed() keeps: the verification
        # figures of bench_engine are not printed by the program.
        return [os.path.abspath(args.program), "--run", job]

    def peer_zip_command(folder, *flags):
        return ["sh", "-c", 'cd "$1" && exec zip -q -r %s "$2" "$3"' % " ".join(flags), "sh",
                data, peer_zip, folder]

    def fresh(side):
        """Removes the archive the side is about to write (both without a side)."""
        for path in ([ours_zip] if side == "ours" else [peer_zip] if side else
                     [ours_zip, peer_zip]):
            if os.path.exists(path):
                os.remove(path)

    each = {"ours": (ours_zip,), "peer": (peer_zip,)}

    def source_archive(folder):
        """zip's archive of the set, made once: what list and extract read."""
        source = os.path.join(out, folder + "-source.zip")
        if not os.path.exists(source):
            subprocess.run(["sh", "-c", 'cd "$1" && exec zip -q -r -9 "$2" "$3"', "sh", data,
                            source, folder], check=True)
        return source

    print("| task | ours/peer time, median [min-max] | ours: median wall, CPU per wall s, "
          "peak RSS | peer: the same | size ours/peer | archives | load before-after |")
    print("|---|---|---|---|---|---|---|")
    for task in tasks:
        kind, folder, *rest = task.split("-")
        if kind == "create":
            both = (ours_zip, peer_zip)
            compare(task + " vs zip -r -9", ours(folder, "noverify"),
                    peer_zip_command(folder, "-9"), args.runs, fresh, both, each)
            # 7z -mx9 takes minutes per run even on D1; on the small-file sets, hours.
            if folder == "D1":
                compare(task + " vs 7z -mx9 -mmt2", ours(folder, "noverify"),
                        ["sh", "-c", 'cd "$1" && exec 7z a -tzip -mx9 -mmt2 "$2" "$3"', "sh",
                         data, peer_zip, folder], args.runs, fresh, both, each)
        elif kind == "update":
            # Both archives start from the same tree; with changes, the same files change before
            # each pair and both sides store them.
            fresh(None)
            timed(ours(folder, "noverify"))
            timed(peer_zip_command(folder, "-9"))

            def change(side, folder=folder, count=rest[0]):
                if side == "ours" and count != "none":
                    touch_some(os.path.join(data, folder), int(count))

            compare(task + " vs zip -u -r -9", ours(folder, "update", "noverify"),
                    peer_zip_command(folder, "-u", "-9"), args.runs, change,
                    checks=each, alternate=False)
        elif kind == "stream":
            both = (ours_zip, peer_zip)
            compare(task + " (writer alone) vs zip -r -9",
                    [os.path.abspath(args.streamer), os.path.join(data, folder), ours_zip],
                    peer_zip_command(folder, "-9"), args.runs, fresh, both, each)
        elif kind == "list":
            compare(task + " vs unzip -l", [os.path.abspath(args.program), "--list",
                                            source_archive(folder)],
                    ["unzip", "-l", source_archive(folder)], args.runs)
        elif kind == "extract":
            # Both restore zip's archive of the set into an empty folder.
            source = source_archive(folder)
            target = os.path.join(out, "restored")

            def empty(side, target=target):
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(target)

            compare(task + " vs unzip", [os.path.abspath(args.program), "--extract", source,
                                         "--to", target],
                    ["unzip", "-q", source, "-d", target], args.runs, empty)
        elif kind == "verify":
            # The verification phase of a run (timed by the program itself) against unzip -t
            # testing the very archive that run wrote.
            fresh(None)
            # bench_engine prints the phase's figures; the program does not.
            compare(task + " (verification phase) vs unzip -t",
                    [bench, "folder", os.path.join(data, folder), ours_zip],
                    ["unzip", "-tqq", ours_zip], args.runs, checks={"ours": (ours_zip,)},
                    measure_ours=verification_phase)
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
