#!/usr/bin/env python3
"""Puts the figures of one bench run into one Markdown table, with the machine it ran on.

  table.py HANDLERS.json PROCESSES.json OUT.md

HANDLERS.json is Google Benchmark's report of bench/handlers.cpp (with its medians),
PROCESSES.json what bench/processes.py wrote. The table goes to OUT.md and, the same,
to the standard output.
"""
import json
import os
import platform
import statistics
import subprocess
import sys
import time


def duration(ms):
    if ms is None:
        return "—"
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 10:
        return f"{ms:.0f} ms"
    if ms >= 1:
        return f"{ms:.2f} ms"
    if ms >= 0.001:
        return f"{ms * 1000:.0f} µs"
    return f"{ms * 1e6:.0f} ns"


def memory(kb):
    return f"{kb / 1024:.1f} MiB"


def verdict(met):
    return "met" if met else "**missed**"


def ratio(ratios, digits=3):
    """The median of the single runs' ratios, with their middle half beside it."""
    low, middle, high = statistics.quantiles(ratios, n=4)
    return f"{statistics.median(ratios):.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def handler_medians(path):
    """Benchmark name (before its /iterations part) -> the medians of its repetitions'
    time and reference time, and the list of their ratios."""
    with open(path) as f:
        report = json.load(f)
    repetitions = {}
    for run in report["benchmarks"]:
        if run.get("run_type") == "iteration" and "error_occurred" not in run:
            repetitions.setdefault(run["run_name"].split("/iterations")[0], []).append(run)
    medians = {}
    for name, runs in repetitions.items():
        medians[name] = {key: statistics.median(r[key] for r in runs)
                         for key in ("real_time", "reference_ms", "own_cpu_ms") if key in runs[0]}
        medians[name]["ratios"] = [r["ratio"] for r in runs]
    return report["context"], medians


def handler_rows(medians):
    rows = []
    f5 = [("f5/hello", "F5 on a hello world: handler start to the dialog asked to show", 1.03),
          ("f5/2000_lines", "F5 on a 2,000-line program: handler start to the dialog asked to show", 1.02)]
    shell = "`gcc f.c -o f && ./f` run by `/bin/sh`"
    for name, what, limit in f5:
        run = medians[name]
        figure = f"{duration(run['real_time'])}, of which {duration(run['own_cpu_ms'])} the editor's own work"
        rows.append((what, figure, f"{duration(run['reference_ms'])}: {shell}",
                     ratio(run["ratios"]), f"ratio ≤ {limit}",
                     verdict(statistics.median(run["ratios"]) <= limit)))
    for size, limit in (("10KB", None), ("1MB", 5), ("10MB", 16)):
        run = medians[f"key_release/{size}"]
        target = f"< {limit} ms" if limit else "—"
        met = verdict(run["real_time"] < limit) if limit else ""
        rows.append((f"key release (snapshot and counter), {size[:-2]} {size[-2:]} of text",
                     duration(run["real_time"]),
                     f"{duration(run['reference_ms'])}: `toRawText()` alone",
                     ratio(run["ratios"], 2), target, met))
    for size in ("1MB", "10MB"):
        run = medians[f"line_at_offset/{size}"]
        rows.append((f"a screen reader's question for the line at an offset in the middle of "
                     f"{size[:-2]} {size[-2:]} of output (the output view's accessibility)",
                     duration(run["real_time"]),
                     f"{duration(run['reference_ms'])}: the same question to a read-only `QPlainTextEdit`",
                     ratio(run["ratios"], 3), "ratio ≤ 1",
                     verdict(statistics.median(run["ratios"]) <= 1)))
    return rows


REFERENCES = {"empty": "minimal Qt window", "text": "the same with one line of text"}
PLACES = {"offscreen": "offscreen", "xvfb": "under Xvfb"}


def beside_references(processes, key, what, show, digits, limit, text_limits=None):
    """One row for each place and reference; the target is set against the empty window,
    and against the window with text where text_limits gives one for the place."""
    rows = []
    for where, label in PLACES.items():
        for reference, name in REFERENCES.items():
            run = processes[where][key][reference]
            wanted = limit if reference == "empty" else (text_limits or {}).get(where)
            target = (f"ratio ≤ {wanted}", verdict(run["ratio"] <= wanted)) if wanted else ("—", "")
            rows.append((what.format(label), show(run["figure"]), f"{show(run['reference'])}: {name}",
                         ratio(run["ratios"], digits), *target))
    return rows


def startup_rows(processes):
    rows = beside_references(processes, "startup_ms",
                             "start-up, {}: process start to the window painted", duration, 3, 1.15,
                             {"xvfb": 1.05})
    mapped = processes["xvfb"]["mapped_ms"]["empty"]
    rows.append(("start-up, under Xvfb: process start to the window mapped",
                 duration(mapped["figure"]), f"{duration(mapped['reference'])}: {REFERENCES['empty']}",
                 ratio(mapped["ratios"]), "—", ""))
    return rows


def dialog_rows(processes):
    """Key press to the dialog painted, as bench/xdialog sees it from outside."""
    seen = processes["dialogs_xvfb"]
    median = statistics.median
    later = median(seen["placeholder"])
    rows = [(f"F5 on the placeholder, under Xvfb: key press to \"No code to compile!\" painted",
             f"{duration(later)} ({len(seen['placeholder'])} presses)", "— (nothing to run)", "—",
             "≤ 3 ms", verdict(later <= 3))]
    shell = "`sh -c 'gcc f.c -o f && ./f'`"
    for key, what, limit in (("hello", "a hello world", 1.03), ("long", "a 2,000-line program", 1.02)):
        run = seen[key]
        rows.append((f"F5 on {what}, under Xvfb: key press to \"RAVO-run\" painted",
                     duration(run["figure"]), f"{duration(run['reference'])}: {shell}",
                     ratio(run["ratios"]), f"ratio ≤ {limit}", verdict(run["ratio"] <= limit)))
    first = median(seen["first"])
    rows.append(("the first dialog after start-up (F5 on the placeholder, 300 ms after the window was painted)",
                 f"{duration(first)} ({len(seen['first'])} starts)", f"{duration(later)}: the later ones",
                 f"{first - later:+.2f} ms", "within 1 ms", verdict(abs(first - later) <= 1)))
    for key, what in (("question", "Control+e: key press to \"Empty content?\" painted"),
                      ("prompt", "Alt+F5: key press to the prompt painted")):
        rows.append((f"{what}, under Xvfb", duration(median(seen[key])), "—", "—", "—", ""))
    rows.append(("peak memory (VmHWM), under Xvfb, 300 ms after the window was painted, before any dialog",
                 memory(median(seen["idle_hwm"])), "—", "—", "—", ""))
    return rows


def output_rows(processes):
    rows = []
    for size, run in processes["output_dialog"].items():
        megabytes = int(size) >> 20
        if run["ms"]:
            figure = (f"{duration(statistics.median(run['ms']))}, of which "
                      f"{duration(statistics.median(run['asked_ms']))} until the dialog "
                      f"was asked for ({len(run['ms'])} run{'s' if len(run['ms']) > 1 else ''})")
        else:
            figure = f"not shown within {run['timeout_s']} s"
        if run["timed_out"] and run["ms"]:
            figure += f"; a later run stopped after {run['timeout_s']} s"
        met = ""
        if megabytes == 10:
            met = verdict(bool(run["ms"]) and statistics.median(run["ms"]) <= 1000)
        rows.append((f"output dialog, {megabytes} MB of output: end of the run to the dialog painted",
                     figure, "—", "—", "≤ 1 s" if megabytes == 10 else "—", met))
    one_line = processes.get("output_shapes", {}).get("one_line", {})
    if one_line.get("ms"):
        shown = statistics.median(one_line["ms"])
        rows.append(("output dialog, 10 MB in one line: end of the run to the dialog painted",
                     f"{duration(shown)}, of which {duration(statistics.median(one_line['asked_ms']))} "
                     "until the dialog was asked for", "—", "—", "≤ 1 s", verdict(shown <= 1000)))
    return rows


def memory_rows(processes):
    rows = beside_references(processes, "idle_peak_kb",
                             "peak memory (VmHWM), idle after start-up, {}", memory, 2, 1.2)
    ten = processes["output_dialog"].get(str(10 << 20), {})
    idle_reference = processes["offscreen"]["idle_peak_kb"]["empty"]["reference"]
    if ten.get("peak_kb"):
        peak = statistics.median(ten["peak_kb"])
        asked = statistics.median(ten["asked_peak_kb"])
        rows.append(("peak memory (VmHWM) after a 10 MB output, offscreen",
                     f"{memory(peak)}; {memory(asked)} until the dialog was asked for",
                     f"{memory(idle_reference)}: {REFERENCES['empty']}, idle",
                     f"{peak / idle_reference:.1f}", "—", ""))
    shapes = processes.get("output_shapes", {})
    empty, long = shapes.get("empty_lines", {}), shapes.get("long_lines", {})
    if empty.get("peak_kb") and long.get("peak_kb"):
        ratio = statistics.median(empty["peak_kb"]) / statistics.median(long["peak_kb"])
        rows.append(("peak memory (VmHWM) after 16 MiB of empty lines, offscreen",
                     memory(statistics.median(empty["peak_kb"])),
                     f"{memory(statistics.median(long['peak_kb']))}: 16 MiB in 1,000-byte lines",
                     f"{ratio:.2f}", "ratio ≤ 1.5", verdict(ratio <= 1.5)))
    return rows


def machine(context):
    model = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    gcc = subprocess.run(["gcc", "-dumpfullversion"], capture_output=True, text=True).stdout.strip()
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    return (f"{time.strftime('%Y-%m-%d')}; {os.cpu_count()} cores ({model}), "
            f"{platform.system()} {platform.release()}, Qt {context.get('qt_version', '?')}, "
            f"gcc {gcc}; load average at the end {load}")


def main():
    handlers_path, processes_path, out_path = sys.argv[1:4]
    context, medians = handler_medians(handlers_path)
    with open(processes_path) as f:
        processes = json.load(f)
    rows = (handler_rows(medians) + dialog_rows(processes) + startup_rows(processes) + output_rows(processes)
            + memory_rows(processes))
    lines = [f"Machine: {machine(context)}.", "",
             "| figure | ravo | reference in the same run | ratio | target | |",
             "|---|---|---|---|---|---|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    text = "\n".join(lines) + "\n"
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "w") as out:
        out.write(text)
    print(text, end="")


if __name__ == "__main__":
    main()
