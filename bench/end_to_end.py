#!/usr/bin/env python3
"""Times the built varnel-verify as a whole process against the plain programs it should be close to.

Each row runs two commands in turn, A B A B ..., and takes the ratio A/B of each pair, so that a machine
whose speed drifts during the run still gives a fair ratio. A pass is PAIRS such pairs (after one
unmeasured run of each); a row reports the median ratio of each pass and the median of those. The time
of a run is the wall time from starting the process to collecting its exit status.

The peak memory of `hash` is the largest resident set of the process, as GNU time reports it.

    end_to_end.py --program build/bench/varnel-verify --write-documents build/bench/bench/write_documents
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

DOCUMENTS = ("receipts-2MiB.json", "numbers-2MiB.json", "receipt-1KiB.json")


def run_once(argv):
    """Wall seconds of one run with output discarded; fails loudly on a non-zero exit status."""
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, devnull, 1)]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def compare(a, b, pairs, passes):
    """Per pass: the median pair ratio and the median times of A and B."""
    results = []
    for _ in range(passes):
        run_once(a)
        run_once(b)
        times_a, times_b, ratios = [], [], []
        for _ in range(pairs):
            ta, tb = run_once(a), run_once(b)
            times_a.append(ta)
            times_b.append(tb)
            ratios.append(ta / tb)
        results.append((statistics.median(ratios), statistics.median(times_a), statistics.median(times_b)))
    return results


def peak_kib(argv):
    """The peak resident set of one run in KiB, by GNU time."""
    gnu_time = shutil.which("time", path="/usr/bin:/bin")
    if gnu_time is None:
        return None
    done = subprocess.run([gnu_time, "-f", "%M", *argv], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the varnel-verify to time")
    parser.add_argument("--write-documents", required=True, help="the write_documents program of bench/")
    parser.add_argument("--documents", help="where to write the documents (default: beside write_documents)")
    parser.add_argument("--pairs", type=int, default=21)
    parser.add_argument("--passes", type=int, default=3)
    args = parser.parse_args()

    program = str(pathlib.Path(args.program).resolve())
    folder = pathlib.Path(args.documents or pathlib.Path(args.write_documents).resolve().parent / "documents")
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([args.write_documents, str(folder)], check=True)
    doc = {name: str(folder / name) for name in DOCUMENTS}
    sha256sum = shutil.which("sha256sum")
    true = shutil.which("true", path="/usr/bin:/bin")

    rows = [
        (f"hash {DOCUMENTS[0]} / sha256sum", [program, "hash", doc[DOCUMENTS[0]]], [sha256sum, doc[DOCUMENTS[0]]], 1.5),
        (f"hash {DOCUMENTS[1]} / sha256sum", [program, "hash", doc[DOCUMENTS[1]]], [sha256sum, doc[DOCUMENTS[1]]], 2.5),
        (f"hash {DOCUMENTS[2]} / sha256sum", [program, "hash", doc[DOCUMENTS[2]]], [sha256sum, doc[DOCUMENTS[2]]], 1.5),
        ("--version / true", [program, "--version"], [true], 2.0),
    ]
    print(f"whole process, A and B alternated, {args.pairs} pairs a pass, {args.passes} passes: "
          "the median of the passes' median ratios (each pass in brackets)")
    print(f"{'A / B':<44}{'A ms':>8}{'B ms':>8}{'A/B':>7}{'goal':>8}   passes")
    for label, a, b, goal in rows:
        results = compare(a, b, args.pairs, args.passes)
        ratio = statistics.median(r[0] for r in results)
        ms_a = statistics.median(r[1] for r in results) * 1e3
        ms_b = statistics.median(r[2] for r in results) * 1e3
        passes = " ".join(f"{r[0]:.2f}" for r in results)
        print(f"{label:<44}{ms_a:>8.2f}{ms_b:>8.2f}{ratio:>7.2f}{'<= ' + str(goal):>8}   [{passes}]", flush=True)

    for name in DOCUMENTS[:2]:
        size = os.path.getsize(doc[name])
        peak = peak_kib([program, "hash", doc[name]])
        if peak is None:
            print(f"peak memory of hash {name}: not measured (no GNU time in /usr/bin)")
        else:
            print(f"peak memory of hash {name}: {peak / 1024:.2f} MiB = {peak * 1024 / size:.2f}x its "
                  f"{size / 1048576:.2f} MiB (goal <= 4x)")


if __name__ == "__main__":
    main()
