#!/usr/bin/python3
"""Prints the figures of a tools/bench run as one table; with --peers, times independent readers
on the files that run generated, each in turn with ours, and prints them beside ours.

Usage: bench_report.py RESULTS_FOLDER [--peers DATA_FOLDER --work WORK_FOLDER] [--runs N] [--ours PROGRAM]
RESULTS_FOLDER holds one Google Benchmark JSON file per program; DATA_FOLDER is the run's
TALLRIC_BENCH_DIR (dbf/SCAN1M.DBF is the million-record table that the peers read); PROGRAM is the
bench_dbf that times ours on it again beside each peer (build/run/bench/bench_dbf).
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time
from pathlib import Path

# Goals in milliseconds, by benchmark name and arguments (the run's wall time, one core).
GOALS_MS = {
    "BM_ScanMillionRecordsTyped": 200.0,
    "BM_ProductsWithSideTablesLoaded/50000": 400.0,
    "BM_OpenReportFrame/50000": 1000.0,
    "BM_ExportAllTabs/50000": 5000.0,
    "BM_PromoDefCheckPromotions/1000/100": 100.0,
    "BM_RuleSetsAgainstTicket/1000/100": 20.0,
    "BM_LoadUsersAndGroups": 500.0,
    "BM_SupplierPriceImport": 2000.0,
    "BM_TillReportOverAYear": 2000.0,
    "BM_SalesReportByGroupAndHourOverAYear": 2000.0,
    "BM_PriceFileImport": 3000.0,
    "BM_ProductTextExport": 5000.0,
    "BM_ProductTextReimport": 5000.0,
    "BM_SeekStockOpen": 2000.0,
    "BM_SeekStockRefilter": 100.0,
}

# Parts of a run's name that say how it was run, not what it measures.
RUN_SETTINGS = ("iterations:", "repeats:", "min_time:", "threads:", "real_time", "manual_time")


def short_name(run_name):
    return "/".join(part for part in run_name.split("/") if not part.startswith(RUN_SETTINGS))


def milliseconds(value):
    return f"{value:.2f}" if value >= 0.1 else f"{value:.2g}"

UNIT_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}


def load_results(folder):
    """Rows of (program, benchmark, real ms, cpu ms, iterations, items/s): the median aggregate
    where the run repeated a benchmark, else its one figure."""
    rows = []
    for path in sorted(Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue   # nothing matched a filter, or the program failed (tools/bench says which)
        entries = data.get("benchmarks", [])
        repeated = {e["run_name"] for e in entries if e.get("run_type") == "aggregate"}
        for e in entries:
            run_name = e.get("run_name", e["name"])
            if run_name in repeated and not (e.get("run_type") == "aggregate" and e.get("aggregate_name") == "median"):
                continue
            scale = UNIT_TO_MS.get(e.get("time_unit", "ns"), 1e-6)
            rows.append((path.stem, short_name(run_name), e["real_time"] * scale, e["cpu_time"] * scale,
                         e.get("iterations"), e.get("items_per_second"), e.get("error_message")))
    return rows


def print_table(rows):
    print()
    print(f"{'program':<22} {'benchmark':<58} {'real ms':>10} {'cpu ms':>10} {'items/s':>12} {'goal ms':>8}")
    print("-" * 125)
    for row in rows:
        program, name, real, cpu, _, items, error = row
        if error:
            print(f"{program:<22} {name:<58} {error or ''}")
            continue
        goal = GOALS_MS.get(name)
        goal_text = "" if goal is None else f"{goal:.0f}{' ok' if real <= goal else ' MISS'}"
        items_text = "" if not items else f"{items:.3g}"
        print(f"{program:<22} {name:<58} {milliseconds(real):>10} {milliseconds(cpu):>10} {items_text:>12} {goal_text:>8}")


def print_memory(folder):
    """The memory-growth benchmarks' figures: heap and resident memory after the first and the last
    run, and the growth per run between them."""
    rows = []
    for path in sorted(Path(folder).glob("*.json")):
        try:
            entries = json.loads(path.read_text()).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        rows += [(path.stem, short_name(e.get("run_name", e["name"])), e) for e in entries
                 if "heap_growth_per_run" in e and e.get("run_type") != "aggregate"]
    if not rows:
        return
    print()
    print(f"{'program':<22} {'benchmark':<40} {'heap first KB':>14} {'last KB':>9} {'B/run':>7}"
          f" {'RSS first KB':>13} {'last KB':>9} {'B/run':>7}")
    print("-" * 129)
    for program, name, e in rows:
        print(f"{program:<22} {name:<40} {e['heap_first_kb']:>14.0f} {e['heap_last_kb']:>9.0f}"
              f" {e['heap_growth_per_run']:>7.0f} {e['rss_first_kb']:>13.0f} {e['rss_last_kb']:>9.0f}"
              f" {e['rss_growth_per_run']:>7.0f}")


def load_average():
    """The one-minute load average now."""
    try:
        return float(Path("/proc/loadavg").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return float("nan")


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def time_process(argv):
    """Wall and CPU ms (user and system, the whole process) of one run of a command."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000.0, cpu_of_children() - cpu


DBFREAD_SCAN = r"""
import sys, time
from dbfread import DBF
path, mode = sys.argv[1], sys.argv[2]
wall, cpu = time.perf_counter(), time.process_time()
total = 0
for record in DBF(path, load=False):
    if mode == 'sum':
        total += record['TOTAL']
    else:
        total += len(record)
print((time.perf_counter() - wall) * 1000.0, (time.process_time() - cpu) * 1000.0)
"""


def dbfread_ms(path, mode):
    """Wall and CPU ms of one pass of python3-dbfread, timed inside its process (the interpreter's
    start and the import not counted)."""
    out = subprocess.run(["/usr/bin/python3", "-c", DBFREAD_SCAN, str(path), mode],
                         capture_output=True, text=True, check=True)
    wall, cpu = out.stdout.split()
    return float(wall), float(cpu)


def ours_ms(program, data, benchmark, out):
    """Wall and CPU ms of one iteration of our benchmark, run by its program on the run's files
    (the program's mean over its iterations)."""
    Path(out).unlink(missing_ok=True)   # never the figure of an earlier run
    subprocess.run([program, f"--benchmark_filter=^{benchmark}(/|$)", f"--benchmark_out={out}", "--benchmark_out_format=json"],
                   env={**os.environ, "TALLRIC_BENCH_DIR": str(data)},
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    entries = [e for e in json.loads(Path(out).read_text()).get("benchmarks", []) if not e.get("error_occurred")]
    if not entries:
        raise RuntimeError(f"{benchmark} gave no figure")
    scale = UNIT_TO_MS.get(entries[0].get("time_unit", "ns"), 1e-6)
    return entries[0]["real_time"] * scale, entries[0]["cpu_time"] * scale


def side_by_side(ours, peer, runs):
    """Ours and the peer in turn (after one warm-up run of each), so that both meet the same load:
    the medians of each one's wall and CPU ms, and the load average before and after."""
    load_before = load_average()
    ours()
    peer()
    our_times, peer_times = [], []
    for _ in range(runs):
        our_times.append(ours())
        peer_times.append(peer())
    median = lambda times, i: statistics.median(t[i] for t in times)
    return (median(our_times, 0), median(our_times, 1), median(peer_times, 0), median(peer_times, 1),
            load_before, load_average())


def ratio_text(peer, ours):
    return f"{peer / ours:.1f}" if ours > 0 else "nan"


def peers(data, work, runs, program):
    table = Path(data) / "dbf" / "SCAN1M.DBF"
    if not table.exists():
        print("\npeers: the million-record table was not generated (bench_dbf failed?)", file=sys.stderr)
        return False
    if not Path(program).is_file():
        print(f"\npeers: {program} is not there to time ours beside them", file=sys.stderr)
        return False
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    layer = table.stem
    columns = ["ID", "PLU", "NAME", "C_GROUP", "PRICE", "QTY", "D_DATE", "C_TIME", "L_PAID", "C_DISPLAY",
               "TOTAL", "N_USER", "N_POS"]
    every_column = ", ".join(f"MAX({c})" for c in columns)
    copy = work / "scan1m.sqlite"
    subprocess.run(["ogr2ogr", "-f", "SQLite", "-gt", "200000", str(copy), str(table), "-nln", "scan1m"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    figures = work / "ours.json"
    cases = [
        ("every field of every record", "BM_ScanMillionRecordsTyped", [
            ("python3-dbfread (in-process)", lambda: dbfread_ms(table, "all")),
            ("ogrinfo -al -q (process)", lambda: time_process(["ogrinfo", "-ro", "-al", "-q", str(table)])),
            ("GDAL SQLite dialect MAX of every column (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", f"SELECT {every_column} FROM {layer}", str(table)])),
            ("sqlite3 on an imported copy, MAX of every column (process)", lambda: time_process(
                ["sqlite3", str(copy), f"SELECT {every_column.lower()} FROM scan1m"])),
        ]),
        ("one money field summed", "BM_SumOneFieldMillionRecords", [
            ("python3-dbfread (in-process)", lambda: dbfread_ms(table, "sum")),
            ("GDAL SQL SUM (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-sql", f"SELECT SUM(TOTAL) FROM {layer}", str(table)])),
            ("GDAL SQLite dialect SUM (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", f"SELECT SUM(TOTAL) FROM {layer}", str(table)])),
            ("sqlite3 on an imported copy, SUM (process)", lambda: time_process(
                ["sqlite3", str(copy), "SELECT sum(total) FROM scan1m"])),
        ]),
    ]
    print()
    print(f"peers on {table.name} ({table.stat().st_size / 1e6:.0f} MB, the file the benchmarks scanned): each reader "
          f"and ours ({Path(program).name}, in-process) run in turn, {runs} rounds after a warm-up, medians;")
    print("ratio = peer time / our time, of the wall times and of the CPU times; load = the 1-minute load average "
          "before and after the row")
    print(f"{'task':<28} {'reader':<58} {'ms':>9} {'cpu ms':>9} {'ours ms':>8} {'ours cpu':>8} {'ratio':>6} {'cpu ratio':>9} {'load':>11}")
    print("-" * 154)
    for task, benchmark, readers in cases:
        print(f"{task}")
        for label, measure in readers:
            try:
                ours_wall, ours_cpu, wall, cpu, before, after = side_by_side(
                    lambda: ours_ms(program, data, benchmark, figures), measure, runs)
            except (OSError, ValueError, RuntimeError, subprocess.CalledProcessError) as error:
                print(f"{'':<28} {label:<58} {'failed: ' + str(error)[:60]}")
                continue
            print(f"{'':<28} {label:<58} {wall:>9.1f} {cpu:>9.1f} {ours_wall:>8.1f} {ours_cpu:>8.1f}"
                  f" {ratio_text(wall, ours_wall):>6} {ratio_text(cpu, ours_cpu):>9} {f'{before:.1f} to {after:.1f}':>11}")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--peers")
    parser.add_argument("--work")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--ours", default=str(Path(__file__).resolve().parent.parent / "build/run/bench/bench_dbf"))
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)   # each peer's row as soon as it is timed
    rows = load_results(args.results)
    print_table(rows)
    print_memory(args.results)
    ok = True
    if args.peers:
        ok = peers(args.peers, args.work or os.path.join(args.peers, "peers"), args.runs, args.ours)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
