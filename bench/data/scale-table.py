#!/usr/bin/env python3
"""Runs bench_scale over a small and a large generated database and prints a
Markdown table: each step's time at both sizes, their ratio, and whether it
keeps to 100 ms at the large size and 3x its small-size time.

    bench/data/scale-table.py SMALL.FDB LARGE.FDB [--bench build/bench/data/bench_scale]
"""
import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

NAMES = {
    "BM_OpenDocumentList": "documents list opened (first rows)",
    "BM_ScrollToEnd": "documents list scrolled to the end",
    "BM_Search/0": "search by name (many found)",
    "BM_Search/1": "search by name (none found)",
    "BM_Search/2": "search by template text",
    "BM_Search/3": "search by a typed value",
    "BM_Filter/0": "filter by template",
    "BM_Filter/1": "filter by type",
    "BM_Filter/2": "filter by dates (last month)",
    "BM_Filter/3": "filter by the busiest template",
    "BM_Completions/0": "completions, a field of repeating values",
    "BM_Completions/1": "completions, a field of mostly new values",
    "BM_OpenEditor50Fields": "editor of a 50-field document opened",
    "BM_SaveValue": "a value saved",
    "BM_FieldDictionary": "field dictionary opened",
    "BM_TemplateCatalogue": "template catalogue opened",
}


def run(bench, db, extra):
    env = dict(os.environ, VX_SCALE_DB=db)
    out = subprocess.run([bench, "--benchmark_format=json", "--benchmark_min_time=0.3"] + extra,
                         env=env, check=True, capture_output=True, text=True).stdout
    res = {}
    docs = None
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            res[b["name"]] = None
            continue
        unit = {"ms": 1.0, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        res[b["name"]] = (b["real_time"] * unit, b.get("rows"))
        docs = b.get("docs", docs)
    return res, docs


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("small")
    ap.add_argument("large")
    ap.add_argument("--bench", default=os.path.join(os.environ.get("VX_BUILD_DIR", os.path.join(ROOT, "build")),
                                                   "bench/data/bench_scale"))
    ap.add_argument("extra", nargs="*")
    a = ap.parse_args()
    small, ns = run(a.bench, a.small, a.extra)
    large, nl = run(a.bench, a.large, a.extra)
    ns = int(ns or 0)
    nl = int(nl or 0)
    print(f"| step | {ns:,} documents, ms | {nl:,} documents, ms | ratio | within 100 ms and 3x | rows listed |")
    print("|---|---:|---:|---:|:---:|---:|")
    for key, label in NAMES.items():
        s, l = small.get(key), large.get(key)
        if not s or not l:
            print(f"| {label} | {'–' if not s else f'{s[0]:.1f}'} | {'–' if not l else f'{l[0]:.1f}'} | | failed | |")
            continue
        ratio = l[0] / s[0] if s[0] > 0 else float("inf")
        ok = "yes" if l[0] <= 100 and ratio <= 3 else "no"
        rows = " → ".join("" if r is None else f"{int(r):,}" for r in (s[1], l[1]))
        print(f"| {label} | {s[0]:.1f} | {l[0]:.1f} | {ratio:.2f} | {ok} | {rows} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
