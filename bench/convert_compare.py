#!/usr/bin/env python3
"""Conversions and start-up side by side with abook 0.6.1, whole processes.

usage: bench/convert_compare.py BUILD_DIR [--pairs 7] [--sizes 1000,32750]
                                [--no-startup] [--keep DIR]

BUILD_DIR holds the telbinder binary and child_usage (both built by CMake).

- The contacts come from /work/shared/bench/gen_book.py: the same people as a
  PH.DAT (code page 437) and as an abook file (UTF-8).  The import's inputs
  are the program's own vCard 4.0 and CSV exports of that PH.DAT.
- Each work is run by both programs in alternating pairs (AB, BA, ...) after
  one warm-up pair, each run in a fresh folder with a HOME of its own and the
  same environment.  abook does the same work with --convert:
    --import FILE.vcf / FILE.csv    abook --informat vcard / csv  --outformat abook
    --export-vcard / --export-csv   abook --informat abook --outformat vcard / csv
- Each run is started by child_usage, which reads the child's user + system
  CPU time and peak resident memory (ru_maxrss) from wait4(), and its wall
  time.  Medians are shown; the ratio is the median of the pairs' ratios.
- The import's wall time is shown apart: the program's includes the durable
  save of PH.DAT (fsync of the file and of the folder), abook makes none.
- Start-up to the first screen is measured by /work/shared/bench/launch_compare.py
  (its "work": time to the complete first screen less the splash wait).
Exit 0 when every goal is met, else 1.
"""
import os, re, shutil, statistics, subprocess, sys, tempfile

SHARED = "/work/shared/bench"
ABOOK = "/usr/bin/abook"
GOAL_SIZE = 32750     # the conversions' goals hold for a book of this size
ENV = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}

sys.path.insert(0, SHARED)
import gen_book  # noqa: E402


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


class Runner:
    def __init__(self, build, root):
        self.telbinder = os.path.join(build, "telbinder")
        self.child_usage = os.path.join(build, "child_usage")
        self.root = root
        self.count = 0

    def run(self, argv, setup=None):
        """One measured run in a fresh folder: (cpu ms, peak MB, wall ms)."""
        self.count += 1
        work = os.path.join(self.root, f"run{self.count}")
        home = os.path.join(work, "home")
        os.makedirs(home)
        if setup:
            setup(work)
        result = os.path.join(self.root, "usage")
        env = dict(ENV, HOME=home)
        done = subprocess.run([self.child_usage, result] + argv, cwd=work, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        fields = open(result).read().split()
        status = int(fields[3])
        if done.returncode != 0 or status != 0:
            sys.exit(f"{argv[0]} {' '.join(argv[1:])}: exit status {status}\n"
                     f"{done.stderr.decode(errors='replace')[-2000:]}")
        shutil.rmtree(work)
        return int(fields[0]) / 1000, int(fields[1]) / 1024, int(fields[2]) / 1000


def pairs(runner, tb, ab, count):
    """count alternating pairs after one warm-up pair: lists of runs."""
    res = {"telbinder": [], "abook": []}
    for i in range(count + 1):
        order = [("telbinder", tb), ("abook", ab)]
        for name, (argv, setup) in (order if i % 2 == 0 else order[::-1]):
            r = runner.run(argv, setup)
            if i:
                res[name].append(r)
    return res["telbinder"], res["abook"]


def median(runs, k):
    return statistics.median(r[k] for r in runs)


def conversion_works(runner, data, files):
    phdat = os.path.join(data, "PH.DAT")

    def with_phone_book(work):
        shutil.copyfile(phdat, os.path.join(work, "PH.DAT"))

    abook_file = os.path.join(data, "ab")
    return [
        ("`--import` of a vCard 4.0 file into an empty folder", "import",
         ([runner.telbinder, "--import", files["vcf"]], None),
         ([ABOOK, "--convert", "--informat", "vcard", "--infile", files["vcf"], "--outformat",
           "abook", "--outfile", "out"], None)),
        ("`--import` of a CSV file into an empty folder", "import",
         ([runner.telbinder, "--import", files["csv"]], None),
         ([ABOOK, "--convert", "--informat", "csv", "--infile", files["csv"], "--outformat",
           "abook", "--outfile", "out"], None)),
        ("`--export-vcard` of the phone book", "export",
         ([runner.telbinder, "--export-vcard", "out.vcf"], with_phone_book),
         ([ABOOK, "--convert", "--informat", "abook", "--infile", abook_file, "--outformat",
           "vcard", "--outfile", "out.vcf"], None)),
        ("`--export-csv` of the phone book", "export",
         ([runner.telbinder, "--export-csv", "out.csv"], with_phone_book),
         ([ABOOK, "--convert", "--informat", "abook", "--infile", abook_file, "--outformat",
           "csv", "--outfile", "out.csv"], None)),
    ]


def make_data(root, runner, n):
    data = os.path.join(root, f"data{n}")
    os.makedirs(data)
    gen_book.write_phdat(os.path.join(data, "PH.DAT"), n)
    gen_book.write_abook(os.path.join(data, "ab"), n)
    files = {}
    for ext, flag in (("vcf", "--export-vcard"), ("csv", "--export-csv")):
        files[ext] = os.path.join(data, f"book.{ext}")
        subprocess.run([runner.telbinder, flag, files[ext]], cwd=data, check=True,
                       env=dict(ENV, HOME=data))
    return data, files


def startup_rows(build, pairs_count, sizes):
    """Rows from launch_compare.py's summary lines."""
    out = subprocess.run([sys.executable, os.path.join(SHARED, "launch_compare.py"),
                          os.path.join(build, "telbinder"), "--runs", str(pairs_count),
                          "--sizes", ",".join(str(n) for n in sizes)],
                         stdout=subprocess.PIPE, text=True).stdout
    pattern = re.compile(r"^([\d,]+) contacts: telbinder work ([\d.]+) ms \(cpu ([\d.]+) ms\) vs abook "
                         r"([\d.]+) ms \(cpu ([\d.]+) ms\) = ([\d.]+) x; memory ([\d.]+) MB vs ([\d.]+) MB$",
                         re.M)
    rows = {}
    for m in pattern.finditer(out):
        n = int(m.group(1).replace(",", ""))
        rows[n] = dict(tb_work=float(m.group(2)), tb_cpu=float(m.group(3)), ab_work=float(m.group(4)),
                       ab_cpu=float(m.group(5)), ratio=float(m.group(6)), tb_rss=float(m.group(7)),
                       ab_rss=float(m.group(8)))
    if len(rows) != len(sizes):
        sys.exit("launch_compare.py gave no summary:\n" + out[-3000:])
    return rows


def main():
    args = sys.argv[1:]
    if not args or not os.path.isdir(args[0]):
        print(__doc__.split("\n\n")[1])
        return 2
    build = os.path.abspath(args[0])
    count = int(option(args, "--pairs", "7"))
    sizes = [int(x) for x in option(args, "--sizes", "1000,32750").split(",")]
    if not os.access(ABOOK, os.X_OK):
        subprocess.run(["apt-get", "install", "-y", "abook"], stdout=subprocess.DEVNULL)
        if not os.access(ABOOK, os.X_OK):
            print("abook is not installed and could not be installed")
            return 1
    root = option(args, "--keep", None) or tempfile.mkdtemp(prefix="convert_compare-")
    os.makedirs(root, exist_ok=True)
    runner = Runner(build, root)
    lines, walls, met = [], [], True
    header = ("| work | Telbinder CPU | abook CPU | ratio | Telbinder peak memory | abook peak memory | goal |\n"
              "|---|---|---|---|---|---|---|")
    try:
        for n in sizes:
            data, files = make_data(root, runner, n)
            for title, kind, tb, ab in conversion_works(runner, data, files):
                t, a = pairs(runner, tb, ab, count)
                ratio = statistics.median(x[0] / y[0] for x, y in zip(t, a))
                ok = ratio <= 0.5 and median(t, 1) < median(a, 1)
                # The goals are set at 32,750 contacts; smaller books are shown for what they tell.
                judged = n == GOAL_SIZE
                met &= ok or not judged
                verdict = ("met" if ok else "NOT met") if judged else "(not a goal)"
                lines.append(f"| {title}, {n:,} contacts | {median(t, 0):.1f} ms | {median(a, 0):.1f} ms | "
                             f"{ratio:.2f} x | {median(t, 1):.1f} MB | {median(a, 1):.1f} MB | "
                             f"{verdict} |")
                if kind == "import":
                    walls.append(f"{title}, {n:,} contacts: wall {median(t, 2):.1f} ms "
                                 f"[{min(r[2] for r in t):.1f}..{max(r[2] for r in t):.1f}] with the "
                                 f"durable save, abook {median(a, 2):.1f} ms")
                print("measured:", lines[-1], flush=True)
        if "--no-startup" not in args:
            for n, r in sorted(startup_rows(build, count, sizes).items()):
                limit = 0.5 if n <= 1000 else 0.25
                ok = r["ratio"] <= limit and r["tb_rss"] < r["ab_rss"]
                met &= ok
                lines.append(f"| start-up to the first screen, {n:,} contacts (launch_compare.py) | "
                             f"work {r['tb_work']:.1f} ms (cpu {r['tb_cpu']:.1f}) | "
                             f"work {r['ab_work']:.1f} ms (cpu {r['ab_cpu']:.1f}) | {r['ratio']:.2f} x | "
                             f"{r['tb_rss']:.1f} MB | {r['ab_rss']:.1f} MB | {'met' if ok else 'NOT met'} |")
    finally:
        if "--keep" not in args:
            shutil.rmtree(root, ignore_errors=True)
    print(f"\n{count} alternating pairs each after a warm-up pair; medians; ratio = median of the "
          f"pairs' ratios.  Goals: conversions at 32,750 contacts CPU <= 0.5 x and peak memory below abook's; "
          f"start-up work <= 0.5 x at 1,000 contacts and <= 0.25 x at 32,750, memory below.\n")
    print(header)
    print("\n".join(lines))
    print("\nImport wall time (Telbinder's includes fsync of PH.DAT and of the folder; abook's no fsync):")
    print("\n".join(walls))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
