#!/usr/bin/env python3
"""Whole-process time and peak memory of `telbinder --sync`.

usage: bench/sync_usage.py BUILD_DIR [--sizes 1000,32750] [--runs 5]

For each size: a PH.DAT from /work/shared/bench/gen_book.py, then a first
sync into an empty folder and an unchanged sync after it, each run by
child_usage (CPU time, peak resident memory from wait4(), wall time), the
median of the runs shown.  Also the smallest address-space limit
(`ulimit -v`, to 500 KB) under which each sync still runs.
"""
import os, shutil, statistics, subprocess, sys, tempfile

sys.path.insert(0, "/work/shared/bench")
import gen_book  # noqa: E402


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


def usage(build, work, limit_kb=None):
    """(cpu ms, peak MB, wall ms, status) of one sync in `work`."""
    result = os.path.join(work, "..", "usage")
    if os.path.exists(result):
        os.remove(result)
    argv = [os.path.join(build, "child_usage"), result, os.path.join(build, "telbinder"),
            "--sync", "vd"]
    if limit_kb:
        argv = ["bash", "-c", f"ulimit -v {limit_kb}; exec \"$@\"", "-"] + argv
    subprocess.run(argv, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(result):  # child_usage itself found no room
        return 0, 0, 0, 2
    cpu, rss, wall, status = open(result).read().split()
    return int(cpu) / 1000, int(rss) / 1024, int(wall) / 1000, int(status)


def fresh(root, phdat, synced):
    work = os.path.join(root, "work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "vd"))
    shutil.copyfile(phdat, os.path.join(work, "PH.DAT"))
    if synced:
        subprocess.run([os.path.join(BUILD, "telbinder"), "--sync", "vd"], cwd=work, check=True,
                       stderr=subprocess.DEVNULL)
    return work


def smallest_limit(root, phdat, synced):
    low, high = 1000, 400000  # KB: fails at low, runs at high
    while high - low > 500:
        mid = (low + high) // 2
        if usage(BUILD, fresh(root, phdat, synced), mid)[3] in (0, 1):
            high = mid
        else:
            low = mid
    return high


def main():
    global BUILD
    BUILD = os.path.abspath(sys.argv[1])
    sizes = [int(s) for s in option(sys.argv, "--sizes", "1000,32750").split(",")]
    runs = int(option(sys.argv, "--runs", "5"))
    root = tempfile.mkdtemp(prefix="sync_usage.")
    print("| records | sync | CPU ms | wall ms | peak MB | smallest ulimit -v KB |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        phdat = os.path.join(root, f"PH{n}.DAT")
        gen_book.write_phdat(phdat, n)
        for name, synced in (("first", False), ("unchanged", True)):
            rows = [usage(BUILD, fresh(root, phdat, synced)) for _ in range(runs)]
            if any(r[3] != 0 for r in rows):
                sys.exit(f"{name} sync of {n}: exit status {rows[0][3]}")
            med = [statistics.median(r[k] for r in rows) for k in range(3)]
            print(f"| {n:,} | {name} | {med[0]:.0f} | {med[2]:.0f} | {med[1]:.1f} | "
                  f"{smallest_limit(root, phdat, synced):,} |")
    shutil.rmtree(root)


if __name__ == "__main__":
    main()
