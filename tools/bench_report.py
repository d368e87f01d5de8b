#!/usr/bin/python3
"""Prints the figures of a tools/bench run as one table; with --peers, times independent readers
on the files that run generated and prints them beside ours.

Usage: bench_report.py RESULTS_FOLDER [--peers DATA_FOLDER --work WORK_FOLDER] [--runs N]
RESULTS_FOLDER holds one Google Benchmark JSON file per program; DATA_FOLDER is the run's
TALLRIC_BENCH_DIR (dbf/SCAN1M.DBF is the million-record table that the peers read).
"""
import argparse
import json
import os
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


def figure(rows, name):
    for row in rows:
        if row[1] == name and row[2] is not None:
            return row[2]
    return None


def time_process(argv, runs, output=subprocess.DEVNULL):
    """Median wall time in ms of `runs` runs of a command (after one warm-up run)."""
    times = []
    for i in range(runs + 1):
        start = time.perf_counter()
        subprocess.run(argv, stdout=output, stderr=subprocess.DEVNULL, check=True)
        if i:
            times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


DBFREAD_SCAN = r"""
import sys, time
from dbfread import DBF
path, mode = sys.argv[1], sys.argv[2]
times = []
for _ in range(int(sys.argv[3]) + 1):
    start = time.perf_counter()
    total = 0
    for record in DBF(path, load=False):
        if mode == 'sum':
            total += record['TOTAL']
        else:
            total += len(record)
    times.append((time.perf_counter() - start) * 1000.0)
times = sorted(times[1:])
print(times[len(times) // 2])
"""


def dbfread_ms(path, mode, runs):
    out = subprocess.run(["/usr/bin/python3", "-c", DBFREAD_SCAN, str(path), mode, str(runs)],
                         capture_output=True, text=True, check=True)
    return float(out.stdout.strip())


def peers(rows, data, work, runs):
    table = Path(data) / "dbf" / "SCAN1M.DBF"
    if not table.exists():
        print("\npeers: the million-record table was not generated (bench_dbf failed?)", file=sys.stderr)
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

    ours_all = figure(rows, "BM_ScanMillionRecordsTyped")
    ours_sum = figure(rows, "BM_SumOneFieldMillionRecords")
    cases = [
        ("every field of every record", ours_all, [
            ("python3-dbfread (in-process)", lambda: dbfread_ms(table, "all", runs)),
            ("ogrinfo -al -q (process)", lambda: time_process(["ogrinfo", "-ro", "-al", "-q", str(table)], runs)),
            ("GDAL SQLite dialect MAX of every column (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", f"SELECT {every_column} FROM {layer}", str(table)], runs)),
            ("sqlite3 on an imported copy, MAX of every column (process)", lambda: time_process(
                ["sqlite3", str(copy), f"SELECT {every_column.lower()} FROM scan1m"], runs)),
        ]),
        ("one money field summed", ours_sum, [
            ("python3-dbfread (in-process)", lambda: dbfread_ms(table, "sum", runs)),
            ("GDAL SQL SUM (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-sql", f"SELECT SUM(TOTAL) FROM {layer}", str(table)], runs)),
            ("GDAL SQLite dialect SUM (process)", lambda: time_process(
                ["ogrinfo", "-ro", "-q", "-dialect", "SQLite", "-sql", f"SELECT SUM(TOTAL) FROM {layer}", str(table)], runs)),
            ("sqlite3 on an imported copy, SUM (process)", lambda: time_process(
                ["sqlite3", str(copy), "SELECT sum(total) FROM scan1m"], runs)),
        ]),
    ]
    print()
    print(f"peers on {table.name} ({table.stat().st_size / 1e6:.0f} MB, the file the benchmarks scanned), "
          f"median of {runs} runs each; ratio = peer time / our time")
    print(f"{'task':<30} {'reader':<62} {'ms':>10} {'ratio':>8}")
    print("-" * 113)
    for task, ours, readers in cases:
        print(f"{task:<30} {'ours (bench_dbf, in-process)':<62} {ours if ours else float('nan'):>10.1f} {'1.0':>8}")
        for label, measure in readers:
            try:
                ms = measure()
            except (OSError, subprocess.CalledProcessError) as error:
                print(f"{'':<30} {label:<62} {'failed: ' + str(error)[:40]}")
                continue
            ratio = ms / ours if ours else float("nan")
            print(f"{'':<30} {label:<62} {ms:>10.1f} {ratio:>8.1f}")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("--peers")
    parser.add_argument("--work")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)   # each peer's row as soon as it is timed
    rows = load_results(args.results)
    print_table(rows)
    print_memory(args.results)
    ok = True
    if args.peers:
        ok = peers(rows, args.peers, args.work or os.path.join(args.peers, "peers"), args.runs)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
