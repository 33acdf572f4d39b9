#!/usr/bin/env python3
"""The figures of whole processes, each beside its reference, run in turns.

  processes.py BUILD_DIR OUT.json

BUILD_DIR is the bench build: ravo (the editor as shipped) and, in bench/, ravo_probe
(its own main with the paint probe), minimal_window and minimal_window_probe (the
reference, also run with --text for one line of text in the window), xstart and xdialog.
Every round runs the editor and the references once each, in a random order, so that
all see the same load; the figures are medians over the rounds, and ratios are the
median of the rounds' own ratios.
"""
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import time

STARTUP_ROUNDS = int(os.environ.get("RAVO_BENCH_STARTUP_ROUNDS", "21"))
DIALOG_STARTS = int(os.environ.get("RAVO_BENCH_DIALOG_STARTS", "5"))  # editor starts
DIALOG_ROUNDS = 5                           # of each key per start
OUTPUT_RUNS = {1 << 20: 3, 10 << 20: 3}     # at most this many runs of each output size
# Outputs of other shapes, as (bytes, bytes a line): one 10 MB line, and 16 MiB, all that
# is kept of an output, in empty lines and in long ones, for the line index's memory.
OUTPUT_SHAPES = {"one_line": (10 << 20, 10 << 20), "empty_lines": (16 << 20, 1),
                 "long_lines": (16 << 20, 1000)}
OUTPUT_BUDGET_S = 60                        # no new run once a size has taken this long
OUTPUT_TIMEOUT_S = 300                      # a run still going then is stopped
IDLE_MS = 100                               # idling before the peak memory is read


# A desktop's screen, where the editor's window starts at 1400x1100 as the references do
# (the offscreen default of 800x800 would make it smaller).
OFFSCREEN = "offscreen:configfile=" + os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "offscreen_desktop.json")


def probe(command, env_extra, timeout=60):
    """Runs a probe build; returns its report (key -> value) with 'start' added."""
    env = dict(os.environ, QT_QPA_PLATFORM=OFFSCREEN, **env_extra)
    start = time.monotonic_ns()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    report = {"start": start}
    try:
        out, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, _ = process.communicate()
        report["timed_out"] = True
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        report[key] = value if key == "scratch" else int(value)
    if report.get("timed_out") and report.get("scratch", "").startswith("/tmp/ravo-"):
        shutil.rmtree(report["scratch"], ignore_errors=True)  # its own cleanup never ran
    return report


def xstart(bin_dir, *command):
    """Runs a program under the X server; returns mapped ms, painted ms, peak kB."""
    done = subprocess.run([os.path.join(bin_dir, "xstart"), str(IDLE_MS), *command],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f"{command} under Xvfb: {done.stderr.strip()}")
    mapped, painted, hwm = done.stdout.split()
    return float(mapped), float(painted), int(hwm)


def paired(figures, references):
    """Medians of both, the median of the rounds' ratios, and those ratios."""
    ratios = [f / r for f, r in zip(figures, references)]
    return {"figure": statistics.median(figures), "reference": statistics.median(references),
            "ratio": statistics.median(ratios), "ratios": ratios}


def in_turns(rounds, runs):
    """Runs each of runs once per round, in a random order; returns their results."""
    results = [[] for _ in runs]
    for _ in range(rounds):
        for i in random.sample(range(len(runs)), len(runs)):
            results[i].append(runs[i]())
    return results


def beside(editor, references, index):
    """The editor's figure at index beside each reference's, keyed by the reference."""
    return {name: paired([e[index] for e in editor], [r[index] for r in runs])
            for name, runs in references.items()}


def startup_offscreen(bin_dir):
    def run(*command):
        report = probe([os.path.join(bin_dir, command[0]), *command[1:]],
                       {"RAVO_PROBE_IDLE_MS": str(IDLE_MS)})
        return (report["painted"] - report["start"]) / 1e6, report["hwm"]
    editor, empty, text = in_turns(STARTUP_ROUNDS, [
        lambda: run("ravo_probe"), lambda: run("minimal_window_probe"),
        lambda: run("minimal_window_probe", "--text")])
    references = {"empty": empty, "text": text}
    return {"startup_ms": beside(editor, references, 0),
            "idle_peak_kb": beside(editor, references, 1)}


class Xvfb:
    """An X server of our own: on RAVO_BENCH_DISPLAY if set, else on a free display."""

    def __enter__(self):
        wanted = os.environ.get("RAVO_BENCH_DISPLAY")
        read_end, write_end = os.pipe()
        command = ["Xvfb"] + ([":" + wanted.lstrip(":")] if wanted else []) + [
            "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-br",
            "-nolisten", "tcp"]
        self.process = subprocess.Popen(command, pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            number = ready.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.saved = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = ":" + number
        return self

    def __exit__(self, *_):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=10)
        if self.saved is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = self.saved


def startup_xvfb(bin_dir):
    minimal = os.path.join(bin_dir, "minimal_window")
    with Xvfb():
        editor, empty, text = in_turns(STARTUP_ROUNDS, [
            lambda: xstart(bin_dir, os.path.join(bin_dir, "..", "ravo")),
            lambda: xstart(bin_dir, minimal), lambda: xstart(bin_dir, minimal, "--text")])
    references = {"empty": empty, "text": text}
    return {"mapped_ms": beside(editor, references, 0),
            "startup_ms": beside(editor, references, 1),
            "idle_peak_kb": beside(editor, references, 2)}


def xdialog(bin_dir):
    """One start of the editor under the X server, its keys pressed through XTest: the
    lines of bench/xdialog, key -> list of value lists."""
    done = subprocess.run([os.path.join(bin_dir, "xdialog"), str(DIALOG_ROUNDS),
                           os.path.join(bin_dir, "..", "ravo")],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError(f"xdialog: {done.stderr.strip()}")
    lines = {}
    for line in done.stdout.splitlines():
        key, *values = line.split()
        lines.setdefault(key, []).append([float(v) for v in values])
    return lines


def dialogs_xvfb(bin_dir):
    """Key press to the dialog painted, seen from outside; F5 on a program beside the
    same by hand in the same round; the first dialog of each start beside the later."""
    with Xvfb():
        starts = [xdialog(bin_dir) for _ in range(DIALOG_STARTS)]
    every = lambda key: [values for start in starts for values in start[key]]
    figures = {key: [v[0] for v in every(key)]
               for key in ("startup", "idle_hwm", "first", "placeholder", "question", "prompt", "hwm")}
    for key in ("hello", "long"):
        figures[key] = paired([v[0] for v in every(key)], [v[1] for v in every(key)])
    return figures


def output_dialog(bin_dir, size, runs, line_bytes=64):
    """End of the program's run to the output dialog painted, and to the dialog asked for
    (reading and decoding the output); the peak memory after, and up to the request."""
    shown_ms, asked_ms, peak_kb, asked_peak_kb, timed_out = [], [], [], [], False
    began = time.monotonic()
    while len(shown_ms) < runs and (not shown_ms or time.monotonic() - began < OUTPUT_BUDGET_S):
        report = probe([os.path.join(bin_dir, "ravo_probe")],
                       {"RAVO_PROBE_OUTPUT_BYTES": str(size), "RAVO_PROBE_IDLE_MS": "0",
                        "RAVO_PROBE_LINE_BYTES": str(line_bytes)},
                       timeout=OUTPUT_TIMEOUT_S)
        if report.get("timed_out"):
            timed_out = True
            break
        if report.get("shown", -1) < 0 or report.get("ended", -1) < 0:
            raise RuntimeError(f"no output dialog for {size} bytes: {report}")
        shown_ms.append((report["shown"] - report["ended"]) / 1e6)
        asked_ms.append((report["asked"] - report["ended"]) / 1e6)
        peak_kb.append(report["hwm"])
        asked_peak_kb.append(report["asked_hwm"])
    return {"ms": shown_ms, "asked_ms": asked_ms, "peak_kb": peak_kb,
            "asked_peak_kb": asked_peak_kb, "timed_out": timed_out, "timeout_s": OUTPUT_TIMEOUT_S}


def main():
    bin_dir, out_path = os.path.join(sys.argv[1], "bench"), sys.argv[2]
    figures = {}
    print("start-up and idle memory, offscreen ...", flush=True)
    figures["offscreen"] = startup_offscreen(bin_dir)
    print("start-up and idle memory, under Xvfb ...", flush=True)
    figures["xvfb"] = startup_xvfb(bin_dir)
    print("key press to the dialog painted, under Xvfb ...", flush=True)
    figures["dialogs_xvfb"] = dialogs_xvfb(bin_dir)
    figures["output_dialog"] = {}
    for size, runs in OUTPUT_RUNS.items():
        print(f"output dialog, {size >> 20} MB ...", flush=True)
        figures["output_dialog"][str(size)] = output_dialog(bin_dir, size, runs)
    figures["output_shapes"] = {}
    for shape, (size, line_bytes) in OUTPUT_SHAPES.items():
        print(f"output dialog, {shape.replace('_', ' ')} ...", flush=True)
        figures["output_shapes"][shape] = output_dialog(bin_dir, size, 3, line_bytes)
    with open(out_path, "w") as out:
        json.dump(figures, out, indent=1)


if __name__ == "__main__":
    main()
