#!/usr/bin/env python3
"""Runs the benchmark suite and writes docs/benchmarks.md (see tools/bench).

Every figure is a ratio against a reference measured in the same run, the
two alternating (A B A B ...), and the median over the repetitions. Every
row of the table comes from one producer of the registry below; a whole run
writes them all. With --smoke every benchmark runs briefly and nothing is
judged or written; --only runs some producers and prints their rows; --check
compares docs/benchmarks.md with the registry without running anything.
"""
import argparse
import datetime
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
BENCH = os.path.join(BUILD, "bench")
WINE_RUN = os.path.join(ROOT, "tools", "wine-run")


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build(presets):
    for preset in presets:
        log(f"== building {preset}")
        run(["cmake", "--preset", preset], stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", preset, "-j", str(min(8, os.cpu_count() or 4))],
            stdout=subprocess.DEVNULL)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def prefix_path(name):
    return os.path.join(BENCH, "prefix-" + name)


def wine(prefix, *arguments, **kwargs):
    """A Windows program in a private prefix; its output appears when it ends."""
    return subprocess.run([WINE_RUN, prefix, *arguments], capture_output=True, text=True,
                          **kwargs)


def server_pid(prefix):
    """The wineserver of a prefix: it works in server-<dev>-<inode> of the prefix."""
    info = os.stat(prefix)
    folder = "server-%x-%x" % (info.st_dev, info.st_ino)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if (os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == folder and
                    b"wineserver" in open(f"/proc/{pid}/cmdline", "rb").read()):
                return int(pid)
        except OSError:
            continue
    raise RuntimeError(f"no wineserver for {prefix}")


def ready_prefix(name):
    prefix = prefix_path(name)
    os.makedirs(BENCH, exist_ok=True)
    wine(prefix, "cmd", "/c", "exit")  # creates it and keeps its server up
    return prefix, server_pid(prefix)


def sched_ns(pid):
    """CPU nanoseconds of all threads of a Linux process that are still alive."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return total


def find_process(folder):
    """The Linux process of a Windows program started from a unique folder.
    Wine shows the program's Windows command line there; the start.exe that
    wine runs it through names it by its Unix path, and so does wine-run."""
    marker = (windows_path(folder) + "\\").encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            command = open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ")
        except OSError:
            continue
        if marker in command:
            return int(pid)
    return None


def median(values):
    return statistics.median(values) if values else float("nan")


def p95(values):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.95 * (len(ordered) - 1))))]


def ratios(pairs):
    return [a / b for a, b in pairs if b > 0]


# ---- the benchmarks --------------------------------------------------------

def driver(preset, prefix, server, plan, names):
    """The Windows benchmarks `names`, as much of each as the plan says."""
    bin_folder = os.path.join(BUILD, preset, "bin")
    work = os.path.join(BENCH, "work-" + preset)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    settings = [f"{name}={','.join(map(str, value)) if isinstance(value, tuple) else value}"
                for name, value in plan.driver_settings().items()]
    result = wine(prefix, os.path.join(bin_folder, "tolvaren_bench.exe"), windows_path(work),
                  str(server), str(plan.repetitions), *settings, *names, timeout=2400)
    if result.returncode != 0 or result.stderr.strip():
        log(result.stderr)
    samples = {}
    for line in result.stdout.splitlines():
        words = line.split()
        if words:
            samples.setdefault(words[0], []).append(words[1:])
    return samples


def idle_cost(seconds, repetitions, only=None):
    """CPU of idle watches and of their wineservers against references, every
    program in a prefix of its own so that each server serves only one. A
    watch and its reference swap prefixes every repetition; the pairs run at
    the same time, beside the server of a prefix where nothing of ours runs.
    Returns, for each pair, its (watch, reference, watch's own threads,
    reference's own threads) samples, and under "empty" that server's. With
    `only`, just the pairs named there run."""
    warm_up = 3
    # All end by themselves; Wine's multimedia timer refuses delays over
    # 65,535 ms, so the watch's timeout stays below that.
    lifetime_ms = (warm_up + seconds + 2) * 1000

    def watch(polling, notify, log=False, repeat=False):
        ini = ("[idle]\r\ncheckType=change\r\n"
               "triggerKeyName=HKEY_CURRENT_USER\\Software\\TolvarenBench\\Idle\\Flag\r\n"
               "triggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
               f"polling={polling}\r\ntimeout={lifetime_ms}\r\nonTimeout=nothing\r\n"
               + ("repeat=TRUE\r\n" if repeat else ""))
        # "-section=" takes the rest of the command line.
        return "tolvaren.exe", [*(["-log=idle.log"] if log else []), f"-notify={notify}",
                                "-section=idle"], ini

    pairs = {
        # The polling alone, against the bare registry calls of its polls.
        "poll": ("idle-a", "idle-b", watch(50, "FALSE"),
                 ("tolvaren_bench_poller.exe",
                  [r"Software\TolvarenBench\Idle", "Flag", "50", str(lifetime_ms)], None)),
        # Notifications with a poll a minute, against a wait on one event
        # beside a hidden window thread.
        "notify": ("idle-c", "idle-d", watch(60000, "TRUE"),
                   ("tolvaren_bench_waiter.exe", ["bench-idle", str(lifetime_ms)], None)),
        # The polling with a log, against the same without: nothing is
        # logged while the verdict stays the same.
        "log": ("idle-f", "idle-g", watch(50, "FALSE", log=True), watch(50, "FALSE")),
        # A watch that repeats, idle, against the same watch firing once: the
        # wait is the same until it fires.
        "repeat": ("idle-h", "idle-i", watch(50, "FALSE", repeat=True), watch(50, "FALSE")),
    }
    if only is not None:
        pairs = {name: pair for name, pair in pairs.items() if name in only}
    prefixes = {name: [ready_prefix(a), ready_prefix(b)] for name, (a, b, _, _) in pairs.items()}
    _, empty_server = ready_prefix("idle-e")
    bin_folder = os.path.join(BUILD, "win64", "bin")
    out = {name: [] for name in [*pairs, "empty"]}
    for rep in range(repetitions):
        for prefix, _ in sum(prefixes.values(), []):
            wine(prefix, "reg", "add", r"HKCU\Software\TolvarenBench\Idle", "/v", "Flag",
                 "/t", "REG_DWORD", "/d", "0", "/f")
        started = []
        for name, (_, _, subject, reference) in pairs.items():
            # The subject changes prefix every repetition.
            order = prefixes[name] if rep % 2 == 0 else prefixes[name][::-1]
            for role, (prefix, server), (file, arguments, ini) in zip(
                    ("watch", "reference"), order, (subject, reference)):
                folder = os.path.join(BENCH, f"idle-{name}-{role}-{rep}")
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                program = os.path.join(folder, file)
                shutil.copy(os.path.join(bin_folder, file), program)
                if ini is not None:
                    with open(os.path.join(folder, "tolvaren.ini"), "w", newline="") as out_ini:
                        out_ini.write(ini)
                child = subprocess.Popen([WINE_RUN, prefix, program, *arguments],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                started.append((name, child, folder, server))
        time.sleep(warm_up)
        processes = [(find_process(folder), server) for _, _, folder, server in started]
        if any(pid is None for pid, _ in processes):
            raise RuntimeError("an idle benchmark program did not start")
        before = [(sched_ns(pid), sched_ns(server)) for pid, server in processes]
        empty_before = sched_ns(empty_server)
        time.sleep(seconds)
        after = [(sched_ns(pid), sched_ns(server)) for pid, server in processes]
        out["empty"].append(sched_ns(empty_server) - empty_before)
        stuck = False
        for (_, child, _, _), (pid, _) in zip(started, processes):
            try:
                child.wait(timeout=60)
            except subprocess.TimeoutExpired:
                # One that does not end (a box it shows, say) is ended here.
                os.kill(pid, 9)
                child.wait(timeout=60)
                stuck = True
        if stuck:
            raise RuntimeError("an idle benchmark program did not end by itself")
        own = [b[0] - a[0] for a, b in zip(before, after)]
        costs = [b[0] + b[1] - a[0] - a[1] for a, b in zip(before, after)]
        for i, name in enumerate(pairs):
            watch_ns, reference_ns = costs[2 * i], costs[2 * i + 1]
            out[name].append((watch_ns, reference_ns, own[2 * i], own[2 * i + 1]))
            log(f"idle {name}: watch {watch_ns / 1e6:.1f} ms (own threads "
                f"{own[2 * i] / 1e6:.2f}), reference {reference_ns / 1e6:.1f} ms (own threads "
                f"{own[2 * i + 1] / 1e6:.2f}) of CPU")
        log(f"idle: the server of an empty prefix {out['empty'][-1] / 1e6:.1f} ms")
    return out


def reaction_rows(samples, tag, polling):
    """The reactions of a benchmark at a polling period (a missed trial is
    infinitely late), the launches alone and, under a load, the launches
    alone under it."""
    rows = [r for r in samples.get(tag, []) if int(r[0]) == polling]
    reactions = [float("inf") if r[1] == "miss" else float(r[1]) for r in rows]
    launches = [float(r[2]) for r in rows if float(r[2]) >= 0]
    loaded = [float(r[3]) for r in rows if len(r) > 3 and float(r[3]) >= 0]
    return reactions, launches, loaded


def missed(reactions):
    count = sum(1 for r in reactions if r == float("inf"))
    return f"; {count} trials without the command within 10 s" if count else ""


def sizes():
    out = {}
    for preset, tool in (("win64", "x86_64-w64-mingw32-strip"), ("win32", "i686-w64-mingw32-strip")):
        stripped = os.path.join(BENCH, f"tolvaren-{preset}-stripped.exe")
        run([tool, "-o", stripped, os.path.join(BUILD, preset, "bin", "tolvaren.exe")])
        out[preset] = os.path.getsize(stripped)
    return out


def allocations():
    result = subprocess.run([os.path.join(BUILD, "host", "bin", "tolvaren_alloc_bench")],
                            capture_output=True, text=True)
    if result.returncode != 0:
        log(result.stderr)
    rows = []
    for line in result.stdout.splitlines():
        kind, name, items, per_poll = line.split()
        rows.append((kind, name, int(items), float(per_poll)))
    return rows


# ---- the table ---------------------------------------------------------------

def machine():
    cpu = "unknown"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = ""
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal"):
            memory = f"{int(line.split()[1]) // 1024 // 1024} GB"
    wine_version = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    compiler = subprocess.run(["x86_64-w64-mingw32-g++-posix", "--version"], capture_output=True,
                              text=True).stdout.splitlines()[0]
    return [f"{cpu}, {os.cpu_count()} logical CPUs, {memory} RAM",
            f"Linux {platform.release()}, {wine_version}, {compiler}"]


class Table:
    def __init__(self, judge):
        self.rows = []
        self.judge = judge

    def add(self, figure, measured, reference, goal, met):
        """A row; `met` None for one that only explains others."""
        if met is None:
            verdict = "—"
        else:
            verdict = ("met" if met else "**missed**") if self.judge else "(smoke)"
        self.rows.append((figure, measured, reference, goal, verdict))

    def markdown(self):
        lines = ["| figure | measured | reference (same run) | goal | result |",
                 "| --- | --- | --- | --- | --- |"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


# ---- how much is measured ----------------------------------------------------

class Plan:
    """How much each benchmark does: the one source of every count a row
    names. The Windows driver is given these (driver_settings) rather than
    counts of its own."""

    def __init__(self, smoke):
        self.smoke = smoke
        self.repetitions = 1 if smoke else 7
        self.polls = 50 if smoke else 3000            # per poll-cost sample
        self.trials = 2 if smoke else 50              # reaction trials per polling
        self.log_trials = 2 if smoke else 30          # log_reaction trials per polling
        self.check_runs = 3 * self.repetitions        # CHECK runs (each beside its references)
        self.load_seconds = 1 if smoke else 10        # each program under the load
        self.log_poll_seconds = 1 if smoke else 5     # each watch at polling 1
        self.launch_processes = 1 if smoke else 8     # fresh processes of each kind
        self.launch_count = 2 if smoke else 5         # launches per fresh process
        self.closeall = (2, 4) if smoke else (10, 50, 100)
        self.ini = (100, 1000) if smoke else (1000, 10000, 100000)
        self.ini_load_lines = 1000 if smoke else 100000  # the INI read by both readers
        self.ini_load_runs = 1 if smoke else 15           # each reader's runs, alternating
        self.idle_seconds = 3 if smoke else 60
        self.idle_runs = 1 if smoke else 3
        self.repeat_fires = 300 if smoke else 10000   # fires of the one repeat_fires watch
        self.repeat_early = 100                       # measured after these fires, then at the end
        self.repeat_watches = 1 if smoke else 3       # repeat_reaction: watches started
        self.repeat_fires_each = 2 if smoke else 3    # repeat_reaction: fires of each (one a minute)

    def driver_settings(self):
        return {"polls": self.polls, "trials": self.trials, "log_trials": self.log_trials,
                "check_runs": self.check_runs, "load_seconds": self.load_seconds,
                "log_poll_seconds": self.log_poll_seconds,
                "launch_processes": self.launch_processes, "launch_count": self.launch_count,
                "repeat_fires": self.repeat_fires, "repeat_early": self.repeat_early,
                "repeat_watches": self.repeat_watches,
                "repeat_fires_each": self.repeat_fires_each,
                "closeall": self.closeall, "ini": self.ini}


# The size ceilings, in KB.
SIZE_CEILINGS = {"win64": 250, "win32": 320}

# The cases bench/alloc_bench.cpp counts: the type and the items of its value.
# A compare is written after its type: "DWORD-less" is a DWORD compared with
# less.
ALLOCATION_CASES = (("STRING", 1), ("DWORD", 1), ("BINARY", 1), ("MULTI_STRING", 3),
                    ("MULTI_STRING", 10), ("DWORD-less", 1), ("STRING-contains", 1))

# The conditions bench/bench_win32.cpp's poll benchmark decides, named as
# ALLOCATION_CASES names them.
POLL_CASES = ("STRING", "DWORD", "BINARY", "MULTI_STRING", "DWORD-less", "STRING-contains")


class Samples:
    """What one run measured; empty for `--check`, whose rows only name."""

    def __init__(self):
        self.win64 = {}        # the driver's lines by their first word
        self.win32 = {}
        self.idle = {}         # idle_cost's pairs
        self.sizes = {}        # bytes of the stripped program by preset
        self.allocations = []  # (kind, name, items, per poll)
        self.ini_load = {}     # ns per line by reader: "this", "base"


def shortfall(count, planned):
    """The note of a row that got fewer samples than its plan."""
    return f"; only {count} of {planned} measured" if count < planned else ""


# The reader the INI load is compared with: the one before entries were read
# strictly, built from that commit's sources with the same driver.
INI_LOAD_BASE = "2179d46"
INI_LOAD_SOURCES = ("config", "text", "registry", "platform", "options")


def ini_load_build(source, output):
    """bench/ini_load_bench.cpp of this tree against the reader in `source`."""
    files = [os.path.join(source, "tests", "fake_platform.cpp")]
    for folder in INI_LOAD_SOURCES:
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if name.endswith(".cpp") and not name.endswith("_test.cpp") and "_win32" not in name:
                files.append(os.path.join(source, folder, name))
    run(["c++", "-std=c++17", "-O2", "-DNDEBUG", "-I", source,
         os.path.join(ROOT, "bench", "ini_load_bench.cpp"), *files, "-o", output])


def ini_load(plan):
    """ns per line of an INI file read by this reader and by the base's, in turn."""
    folder = os.path.join(BENCH, "ini-load")
    base = os.path.join(folder, INI_LOAD_BASE)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    archive = subprocess.run(["git", "-C", ROOT, "archive", INI_LOAD_BASE, *INI_LOAD_SOURCES,
                              "tests/fake_platform.cpp", "tests/fake_platform.h"],
                             check=True, capture_output=True).stdout
    run(["tar", "-x", "-C", base], input=archive)
    programs = {"base": os.path.join(folder, "base.bin"),
                "this": os.path.join(folder, "this.bin")}
    ini_load_build(base, programs["base"])
    ini_load_build(ROOT, programs["this"])
    samples = {name: [] for name in programs}
    for _ in range(plan.ini_load_runs):
        for name, program in programs.items():
            out = subprocess.run([program, str(plan.ini_load_lines), "2"], check=True,
                                 capture_output=True, text=True).stdout
            samples[name] += [float(row.split()[2]) for row in out.splitlines()]
    return samples


# ---- the rows: one registry of producers ----------------------------------------
#
# A producer is a function (table, samples, plan) that adds its rows, in the
# table's order, registered with what it needs measured: benchmarks of the
# Windows driver for each build, idle pairs (idle_cost), and "sizes" or
# "allocations". A row's first cell names it, from the plan's constants
# only: `--check` calls every producer with empty samples to learn the rows
# the bench writes. To add a row, write a producer and register it where its
# rows belong.

class Producer:
    def __init__(self, name, function, win64, win32, idle, host):
        self.name, self.function = name, function
        self.win64, self.win32, self.idle, self.host = win64, win32, idle, host


PRODUCERS = []


def producer(name, win64=(), win32=(), idle=(), host=()):
    def register(function):
        PRODUCERS.append(Producer(name, function, tuple(win64), tuple(win32), tuple(idle),
                                  tuple(host)))
        return function
    return register


@producer("poll", win64=["poll"], win32=["poll"])
def poll_rows(table, samples, plan):
    for label, lines in (("x64", samples.win64), ("x86", samples.win32)):
        for kind in POLL_CASES:
            rows = [r for r in lines.get("poll", []) if r[0] == kind]
            pairs = [(float(r[1]), float(r[2])) for r in rows]
            ratio = median(ratios(pairs))
            wall = median(ratios([(float(r[3]), float(r[4])) for r in rows]))
            table.add(f"poll cost {kind.replace('-', ' ')} ({label})",
                      f"{median([a for a, _ in pairs]) / 1000:.1f} µs CPU per poll; "
                      f"ratio **{ratio:.3f}** (wall-clock ratio {wall:.3f})",
                      f"bare open/query/close: {median([b for _, b in pairs]) / 1000:.1f} µs",
                      "≤ 1.05", ratio <= 1.05)


@producer("allocations", host=["allocations"])
def allocation_rows(table, samples, plan):
    counted = {(kind, name, items): per_poll for kind, name, items, per_poll in samples.allocations}
    unknown = [key for key in counted
               if key[0] not in ("alloc", "reread") or key[1:] not in ALLOCATION_CASES]
    if unknown:
        raise RuntimeError(f"alloc_bench counted cases not in ALLOCATION_CASES: {unknown}")
    # The polls' rows first, then the wakes'.
    for kind in ("alloc", "reread"):
        for name, items in ALLOCATION_CASES:
            bound = 0 if name != "MULTI_STRING" else 2 * items
            what = "per poll" if kind == "alloc" else "per notified wake (re-arm, one read)"
            per_poll = counted.get((kind, name, items), float("nan"))
            table.add(f"allocations {what} {name.replace('-', ' ')}"
                      + (f", {items} items" if items > 1 else ""),
                      f"{per_poll:g}", "—",
                      "0" if bound == 0 else f"≤ {items} per list (two lists: ≤ {bound})",
                      per_poll <= bound)


@producer("idle_poll", idle=["poll"])
def idle_poll_rows(table, samples, plan):
    idle_pairs = [(r[0], r[1]) for r in samples.idle.get("poll", [])]
    ratio = median(ratios(idle_pairs))
    table.add(f"idle cost of a watch, {plan.idle_seconds} s at polling 50, `-notify=FALSE`",
              f"{median([a for a, _ in idle_pairs]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"ratio **{ratio:.3f}**" + shortfall(len(idle_pairs), plan.idle_runs),
              f"bare poller: {median([b for _, b in idle_pairs]) / 1e6:.1f} ms", "≤ 1.05",
              ratio <= 1.05)


@producer("reaction", win64=["reaction"])
def reaction_row(table, samples, plan):
    times, launches, _ = reaction_rows(samples.win64, "reaction", 50)
    launch = median(launches)
    reference = 25 + launch
    table.add(f"reaction, {plan.trials} trials at polling 50, `-notify=FALSE`",
              f"median **{median(times):.1f} ms**, p95 **{p95(times):.1f} ms**"
              + missed(times) + shortfall(len(times), plan.trials),
              f"25 ms + median launch {launch:.1f} ms = {reference:.1f} ms",
              f"median ≤ {reference + 5:.1f}, p95 ≤ {50 + launch + 10:.1f}",
              median(times) <= reference + 5 and p95(times) <= 50 + launch + 10)


@producer("timeout", win64=["timeout"])
def timeout_rows(table, samples, plan):
    for timeout in (200, 1000):
        rows = [(float(a), float(b)) for t, a, b in samples.win64.get("timeout", [])
                if int(t) == timeout]
        lateness = [a - b - timeout for a, b in rows]
        table.add(f"timeout {timeout} ms, `-notify=FALSE`",
                  f"median lateness **{median(lateness):.1f} ms** "
                  f"(window to command {median([a for a, _ in rows]):.1f} ms)"
                  + shortfall(len(rows), plan.repetitions),
                  f"the timeout; launch alone {median([b for _, b in rows]):.1f} ms",
                  "≤ 20 ms", median(lateness) <= 20)


@producer("startup", win64=["startup"], win32=["startup"])
def startup_rows(table, samples, plan):
    for label, lines in (("x64", samples.win64), ("x86", samples.win32)):
        rows = [tuple(map(float, row)) for row in lines.get("startup", [])]
        ratio = median(ratios([(a, b) for a, b, _ in rows]))
        same = median(ratios([(a, c) for a, _, c in rows]))
        table.add(f"start-up `-execmode=CLOSE -section=absent` ({label})",
                  f"{median([r[0] for r in rows]):.1f} ms; ratio **{ratio:.3f}** "
                  f"(against the same program importing the same DLLs: {same:.3f})",
                  f"empty GUI program: {median([r[1] for r in rows]):.1f} ms; importing "
                  f"advapi32, user32, shell32, ole32: {median([r[2] for r in rows]):.1f} ms",
                  "≤ 1.10", ratio <= 1.10)


@producer("toggle", win64=["toggle"])
def toggle_row(table, samples, plan):
    rows = [tuple(map(float, row)) for row in samples.win64.get("toggle", [])]
    ratio = median(ratios([(a, b) for a, b, _ in rows]))
    same = median(ratios([(a, c) for a, _, c in rows]))
    table.add("instance control: TOGGLE closing a watch (`-notify=FALSE`)",
              f"{median([r[0] for r in rows]):.1f} ms to the watch's exit; ratio **{ratio:.3f}** "
              f"(against the empty program importing the same DLLs: {same:.3f})",
              f"empty GUI program's run: {median([r[1] for r in rows]):.1f} ms; importing the "
              f"same DLLs: {median([r[2] for r in rows]):.1f} ms", "≤ 1.20", ratio <= 1.20)


@producer("closeall", win64=["closeall"])
def closeall_rows(table, samples, plan):
    per_watch = {}
    for count, whole, _ in samples.win64.get("closeall", []):
        per_watch.setdefault(int(count), []).append(float(whole) / int(count))
    base = median(per_watch.get(plan.closeall[0], []))
    for count in plan.closeall:
        ratio = median(per_watch.get(count, [])) / base
        table.add(f"scale: CLOSEALL over {count} watches (`-notify=FALSE`)",
                  f"{median(per_watch.get(count, [])):.2f} ms per watch; ratio **{ratio:.3f}**",
                  f"{base:.2f} ms per watch at {plan.closeall[0]}", "≤ 1.5 at the largest",
                  ratio <= 1.5)


@producer("ini", win64=["ini"])
def ini_rows(table, samples, plan):
    per_line = {}
    for row in samples.win64.get("ini", []):
        for item in row:
            lines, value = item.split(":")
            per_line.setdefault(int(lines), []).append(float(value.rstrip("!")))
    base = median(per_line.get(plan.ini[0], []))
    for lines in plan.ini:
        ratio = median(per_line.get(lines, [])) / base
        table.add(f"scale: INI of {lines:,} lines",
                  f"{median(per_line.get(lines, [])):.0f} ns per line; ratio **{ratio:.3f}**",
                  f"{base:.0f} ns per line at {plan.ini[0]:,}", "≤ 1.2 at the largest",
                  ratio <= 1.2)


@producer("ini_load", host=["ini_load"])
def ini_load_rows(table, samples, plan):
    pairs = list(zip(samples.ini_load.get("this", []), samples.ini_load.get("base", [])))
    ratio = median(ratios(pairs))
    table.add(f"INI of {plan.ini_load_lines:,} lines against the reader of {INI_LOAD_BASE}, "
              f"before entries were read strictly (host, CPU time, {plan.ini_load_runs} runs)",
              f"{median([a for a, _ in pairs]):.1f} ns per line; ratio **{ratio:.3f}**"
              + shortfall(len(pairs), 2 * plan.ini_load_runs),
              f"{INI_LOAD_BASE}: {median([b for _, b in pairs]):.1f} ns per line", "≤ 1.05",
              ratio <= 1.05)


@producer("size", host=["sizes"])
def size_rows(table, samples, plan):
    for preset, label in (("win64", "x64"), ("win32", "x86")):
        size = samples.sizes.get(preset, float("nan"))
        ceiling = SIZE_CEILINGS[preset]
        table.add(f"size of `tolvaren.exe` ({label}, stripped)", f"{size / 1024:.1f} KB", "—",
                  f"≤ {ceiling} KB", size <= ceiling * 1024)


@producer("memory", win64=["memory"])
def memory_row(table, samples, plan):
    memory = [tuple(map(float, row)) for row in samples.win64.get("memory", [])]
    ratio = median(ratios([(r[0], r[1]) for r in memory]))
    threaded = median(ratios([(r[0], r[4]) for r in memory]))
    table.add("memory: peak private bytes of a watch, `-notify=FALSE`",
              f"{median([r[0] for r in memory]) / 1024:.0f} KB; ratio **{ratio:.3f}** "
              f"(against the reference with a second thread: {threaded:.3f})",
              f"one hidden window, same DLLs: {median([r[1] for r in memory]) / 1024:.0f} KB; "
              f"with a second idle thread: {median([r[4] for r in memory]) / 1024:.0f} KB",
              "≤ 1.25", ratio <= 1.25)


def add_reaction_row(table, figure, reactions, launches, planned, slack_median, slack_p95,
                     note=""):
    """A reaction row judged against the launch alone's median (and p95)."""
    launch_median, launch_p95 = median(launches), p95(launches)
    goal = f"median ≤ {launch_median + slack_median:.1f}"
    met = bool(reactions) and median(reactions) <= launch_median + slack_median
    if slack_p95 is not None:
        goal += f", p95 ≤ {launch_p95 + slack_p95:.1f}"
        met = met and p95(reactions) <= launch_p95 + slack_p95
    table.add(figure,
              f"median **{median(reactions):.1f} ms**, p95 **{p95(reactions):.1f} ms**"
              + missed(reactions) + shortfall(len(reactions), planned),
              f"launch alone: median {launch_median:.1f} ms, p95 {launch_p95:.1f} ms" + note,
              goal, met)


NOTIFY_POLLINGS = (50, 1000, 60000)  # kNotifyPollings of bench/bench_win32.cpp


@producer("notify_reaction", win64=["notify_reaction"])
def notify_reaction_rows(table, samples, plan):
    for polling in NOTIFY_POLLINGS:
        reactions, launches, _ = reaction_rows(samples.win64, "notify_reaction", polling)
        add_reaction_row(table, f"reaction, notify on, {plan.trials} trials at polling {polling}",
                         reactions, launches, plan.trials, 3, 10)


@producer("notify_deep", win64=["notify_deep"])
def notify_deep_rows(table, samples, plan):
    for polling in NOTIFY_POLLINGS:
        reactions, launches, _ = reaction_rows(samples.win64, "notify_deep", polling)
        add_reaction_row(table, "reaction, notify on, the trigger's key created two levels below "
                         f"the nearest existing key, from the value's write, {plan.trials} trials "
                         f"at polling {polling}", reactions, launches, plan.trials, 3, 10)


@producer("notify_parts", win64=["notify_parts"])
def notify_parts_row(table, samples, plan):
    # The watch beside the reference reactor, which reacts with the least a
    # program can do, its steps timed; then the reactor with COM and the
    # shell used once before.
    lines = samples.win64.get("notify_parts", [])
    rows = [r for r in lines if "miss" not in r]
    watch = [float(r[1]) for r in rows]
    launches = [float(r[2]) for r in rows]
    cold = [median([float(r[i]) for r in rows]) for i in range(3, 8)]
    warm = [median([float(r[i]) for r in rows]) for i in range(8, 13)]
    misses = len(lines) - len(rows)
    table.add(f"reaction, notify on, polling 60000, beside the reference reactor, {plan.trials} "
              "trials (explains the reaction rows)",
              f"watch: median **{median(watch):.1f} ms**; reactor: median **{cold[0]:.1f} ms** "
              f"(woken {cold[1]:.2f} ms after the write, window closed in {cold[2]:.2f} ms, its "
              f"first COM initialisation in {cold[3]:.2f} ms, ShellExecuteExW returned in "
              f"{cold[4]:.1f} ms); reactor with COM and the shell used once before: median "
              f"**{warm[0]:.1f} ms** (window closed in {warm[2]:.2f} ms, COM in {warm[3]:.2f} ms, "
              f"ShellExecuteExW returned in {warm[4]:.1f} ms); difference of the medians, cold "
              f"reactor less warm: {cold[0] - warm[0]:+.1f} ms"
              + (f"; {misses} trials with a miss left out" if misses else "")
              + shortfall(len(lines), plan.trials),
              f"launch alone: median {median(launches):.1f} ms", "—", None)


@producer("first_launch", win64=["first_launch"])
def first_launch_rows(table, samples, plan):
    """A fresh process's first shell launch against its later ones."""
    def launches(kind):
        rows = [[float(x) for x in r[1:]] for r in samples.win64.get("first_launch", [])
                if r[0] == kind]
        # Each: (to the first instruction, to the return) of the first launch,
        # and the medians of the later ones.
        return [(r[0], r[1], median(r[2::2]), median(r[3::2])) for r in rows]

    what = f"{plan.launch_processes} processes of {plan.launch_count} launches each"
    kinds = (("gui", f"first `ShellExecuteExW` of a fresh GUI process against its later ones, "
                     f"{what}"),
             ("gui_com", f"the same with COM initialised first, {what}"),
             ("console", f"the same from a console program, {what}"))
    gui = launches("gui")
    for kind, figure in kinds:
        rows = launches(kind)
        differences = [r[0] - r[2] for r in rows]
        reference = (f"later launches: median {median([r[2] for r in rows]):.1f} ms to the "
                     f"first instruction, {median([r[3] for r in rows]):.1f} ms to the return")
        if kind != "gui":
            reference += (f"; the GUI program's first launches: median "
                          f"{median([r[0] for r in gui]):.1f} ms, later "
                          f"{median([r[2] for r in gui]):.1f} ms")
        table.add(figure,
                  f"first launch: median **{median([r[0] for r in rows]):.1f} ms** to the "
                  f"command's first instruction, {median([r[1] for r in rows]):.1f} ms to the "
                  f"call's return; difference to the same process's later launches "
                  f"**{median(differences):+.1f} ms** (median of the processes' differences)"
                  + shortfall(len(rows), plan.launch_processes),
                  reference, "—", None)


@producer("notify_idle", idle=["notify"])
def notify_idle_row(table, samples, plan):
    idle_rows = samples.idle.get("notify", [])
    idle_empty = samples.idle.get("empty", [])
    differences = [r[0] - r[1] for r in idle_rows]
    table.add(f"idle cost of a watch, {plan.idle_seconds} s at polling 60000, notify on",
              f"{median([r[0] for r in idle_rows]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"difference **{median(differences) / 1e6:+.1f} ms** (the differences: "
              + ", ".join(f"{d / 1e6:+.1f}" for d in differences) + "); the process's own "
              f"threads: {median([r[2] for r in idle_rows]) / 1e6:.2f} ms",
              "one wait on an event beside a hidden window thread: "
              f"{median([r[1] for r in idle_rows]) / 1e6:.1f} ms, its own threads "
              f"{median([r[3] for r in idle_rows]) / 1e6:.2f} ms; the server of an empty prefix "
              "beside them: " + ", ".join(f"{e / 1e6:.1f}" for e in idle_empty) + " ms",
              "≤ reference + 5 ms", bool(differences) and median(differences) <= 5e6)


@producer("notify_load", win64=["notify_load"])
def notify_load_rows(table, samples, plan):
    load = [tuple(map(float, row)) for row in samples.win64.get("notify_load", [])
            if float(row[0]) >= 0]
    ratio = median(ratios([(r[0], r[1]) for r in load]))
    same_order = median(ratios([(r[0], r[2]) for r in load]))
    table.add("CPU of the watch's own threads (not wineserver), notify on, polling 60000, while "
              "a sibling value in the trigger's key is rewritten 1,000 times a second for "
              f"{plan.load_seconds} s",
              f"{median([r[0] for r in load]) / 1e6:.1f} ms ({median([r[3] for r in load]):.0f} "
              f"writes); ratio **{ratio:.3f}** (against the reference arming before its read, "
              f"as the watch does: {same_order:.3f})" + shortfall(len(load), plan.repetitions),
              "one read per notification: "
              f"{median([r[1] for r in load]) / 1e6:.1f} ms; arming before the read: "
              f"{median([r[2] for r in load]) / 1e6:.1f} ms", "≤ 1.20", ratio <= 1.20)
    reactions, launches, loaded = reaction_rows(samples.win64, "notify_load_reaction", 60000)
    add_reaction_row(table, f"reaction under that load, notify on, {plan.trials} trials at "
                     "polling 60000", reactions, launches, plan.trials, 5, None,
                     f"; under the load: median {median(loaded):.1f} ms, "
                     f"p95 {p95(loaded):.1f} ms")


@producer("log_poll", win64=["log_poll"])
def log_poll_row(table, samples, plan):
    rows = [tuple(map(float, row)) for row in samples.win64.get("log_poll", [])
            if float(row[0]) >= 0]
    # At polling 1 a poll comes every millisecond: the polls are taken as the
    # milliseconds measured, the same for both; the system calls per second
    # (the same number per poll) tell whether both polled as often.
    per_poll = [(r[0] / r[2], r[1] / r[3]) for r in rows]
    ratio = median(ratios(per_poll))
    rate = median(ratios([(r[4] / r[2], r[5] / r[3]) for r in rows]))
    table.add("poll cost of a watch with `-log=` set, polling 1, `-notify=FALSE`, the trigger "
              f"not holding, {plan.repetitions} runs of {plan.log_poll_seconds} s",
              f"{median([a for a, _ in per_poll]) / 1000:.1f} µs CPU per poll (process + "
              f"wineserver); ratio **{ratio:.3f}** (system calls per second, with the log "
              f"against without: {rate:.3f})" + shortfall(len(rows), plan.repetitions),
              f"the same watch without `-log=`: {median([b for _, b in per_poll]) / 1000:.1f} µs",
              "≤ 1.02", ratio <= 1.02)


@producer("log_idle", idle=["log"])
def log_idle_row(table, samples, plan):
    idle_rows = samples.idle.get("log", [])
    differences = [r[0] - r[1] for r in idle_rows]
    table.add(f"idle cost of a watch with `-log=` set, {plan.idle_seconds} s at polling 50, "
              "`-notify=FALSE`",
              f"{median([r[0] for r in idle_rows]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"difference **{median(differences) / 1e6:+.1f} ms** (the differences: "
              + ", ".join(f"{d / 1e6:+.1f}" for d in differences) + ")",
              f"the same watch without `-log=`: {median([r[1] for r in idle_rows]) / 1e6:.1f} ms",
              "within ± 5 ms", bool(differences) and abs(median(differences)) <= 5e6)


@producer("log_reaction", win64=["log_reaction"])
def log_reaction_rows(table, samples, plan):
    for polling in (50, 60000):
        # Trial by trial: the watch without a log, with `-log=`, and with
        # `-log=` while another process holds the log's turn; to the
        # command's first instruction, then to the creation of its process
        # (the launch handed over: what the log could delay).
        trials = [r for r in samples.win64.get("log_reaction", []) if int(r[0]) == polling]
        complete = [tuple(map(float, r[1:7])) for r in trials if "miss" not in r[1:7]]
        misses = len(trials) - len(complete)
        note = (f"; {misses} trials with a miss left out" if misses else "") + shortfall(
            len(trials), plan.log_trials)
        first = [r[1] - r[0] for r in complete]
        logged = [r[4] - r[3] for r in complete]
        first_held = [r[2] - r[1] for r in complete]
        held = [r[5] - r[4] for r in complete]
        table.add(f"reaction of a notified watch with `-log=` against the same watch without it, "
                  f"{plan.log_trials} trials at polling {polling}",
                  f"to the command's process: median {median([r[4] for r in complete]):.1f} ms, "
                  f"difference **{median(logged):+.1f} ms**; to its first instruction: median "
                  f"{median([r[1] for r in complete]):.1f} ms, difference {median(first):+.1f} ms "
                  f"(medians of the trials' differences){note}",
                  f"without `-log=`: {median([r[3] for r in complete]):.1f} ms to the process, "
                  f"{median([r[0] for r in complete]):.1f} ms to the first instruction",
                  "≤ 2 ms", bool(complete) and median(logged) <= 2)
        table.add(f"the same with another process holding the log's turn (taken once the watch "
                  f"waits), {plan.log_trials} trials at polling {polling}",
                  f"to the command's process: median {median([r[5] for r in complete]):.1f} ms, "
                  f"difference **{median(held):+.1f} ms** against `-log=` with the turn free; to "
                  f"its first instruction: {median(first_held):+.1f} ms{note}",
                  f"`-log=`, the turn free: {median([r[4] for r in complete]):.1f} ms to the "
                  f"process, {median([r[1] for r in complete]):.1f} ms to the first instruction",
                  "≤ 2 ms more", bool(complete) and median(held) <= 2)


@producer("log_check", win64=["log_check"])
def log_check_row(table, samples, plan):
    rows = [tuple(map(float, row)) for row in samples.win64.get("log_check", [])]
    ratio = median(ratios([(r[0], r[1]) for r in rows]))
    box = median([r[2] - r[3] for r in rows])
    more = median([r[0] for r in rows]) - median([r[1] for r in rows])
    table.add("CPU of a `-execmode=CHECK` run to its end, its box pressed as it appears, "
              f"{plan.check_runs} runs",
              f"{median([r[0] for r in rows]) / 1e6:.1f} ms CPU of its own threads (wall "
              f"{median([r[4] for r in rows]):.1f} ms); ratio **{ratio:.3f}**, difference "
              f"{more / 1e6:+.1f} ms"
              + shortfall(len(rows), plan.check_runs),
              f"an OPEN run of the same section (the trigger holds at once, no exec command, no "
              f"box): {median([r[1] for r in rows]) / 1e6:.1f} ms (wall "
              f"{median([r[5] for r in rows]):.1f} ms); one such box in the empty program "
              f"importing the same DLLs: {box / 1e6:+.1f} ms", "≤ 1.20", ratio <= 1.20)


# ---- running and checking ---------------------------------------------------------

PREFIXES = ("main", "idle-a", "idle-b", "idle-c", "idle-d", "idle-e", "idle-f", "idle-g",
            "idle-h", "idle-i")
BENCH_PRESETS = ("host", "win64", "win32")


REPEAT_FIRES_POLLING = 1  # kRepeatFiresPolling of bench/bench_win32.cpp


@producer("repeat_idle", idle=["repeat"])
def repeat_idle_row(table, samples, plan):
    pairs = [(r[0], r[1]) for r in samples.idle.get("repeat", [])]
    ratio = median(ratios(pairs))
    table.add(f"idle cost of a repeating watch (`repeat=TRUE`), {plan.idle_seconds} s at polling "
              "50, `-notify=FALSE`",
              f"{median([a for a, _ in pairs]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"ratio **{ratio:.3f}**" + shortfall(len(pairs), plan.idle_runs),
              f"the same watch firing once: {median([b for _, b in pairs]) / 1e6:.1f} ms",
              "≤ 1.05", ratio <= 1.05)


@producer("repeat_fires", win64=["repeat_fires"])
def repeat_fires_row(table, samples, plan):
    rows = [r for r in samples.win64.get("repeat_fires", [])]
    fires, ms, handles_early, private_early, handles_end, private_end, gap = (
        [int(float(x)) for x in rows[0]] if rows else [0] * 7)
    equal = handles_early == handles_end and private_early == private_end
    met = bool(rows) and fires == plan.repeat_fires and equal and gap >= REPEAT_FIRES_POLLING
    table.add(f"{plan.repeat_fires:,} fires of a repeating watch, exec `nothing`, polling "
              f"{REPEAT_FIRES_POLLING}, the value set back and forth by the driver after each "
              "fire and each re-arm",
              f"after the run: **{handles_end} handles, {private_end / 1024:.0f} KB** private; "
              f"shortest time between two fires **{gap} ms**; {fires:,} fires in "
              f"{ms / 1000:.1f} s" + shortfall(fires, plan.repeat_fires),
              f"after the first {plan.repeat_early} fires: {handles_early} handles, "
              f"{private_early / 1024:.0f} KB private",
              f"handles and private bytes the same; ≥ {REPEAT_FIRES_POLLING} ms between fires",
              met)


@producer("repeat_reaction", win64=["repeat_reaction"])
def repeat_reaction_row(table, samples, plan):
    rows = samples.win64.get("repeat_reaction", [])
    def times(later):
        return [float("inf") if r[2] == "miss" else float(r[2]) for r in rows
                if (int(r[1]) > 0) == later]
    first, later = times(False), times(True)
    planned = plan.repeat_watches * (plan.repeat_fires_each - 1)
    table.add("reaction of a repeating watch's second and later fires, notify on, polling 60000, "
              f"{plan.repeat_watches} watch{'es' if plan.repeat_watches != 1 else ''} of "
              f"{plan.repeat_fires_each} fires",
              f"median **{median(later):.1f} ms**" + missed(later) + shortfall(len(later), planned),
              f"first fires: median {median(first):.1f} ms", f"≤ {median(first) + 3:.1f}",
              bool(later) and median(later) <= median(first) + 3)


def selected(names):
    """The producers named (all for None), in the registry's order."""
    if names is None:
        return list(PRODUCERS)
    known = {p.name for p in PRODUCERS}
    unknown = [name for name in names if name not in known]
    if unknown:
        raise SystemExit(f"unknown rows {', '.join(unknown)}; the rows: "
                         + ", ".join(p.name for p in PRODUCERS))
    return [p for p in PRODUCERS if p.name in names]


def union(producers, field):
    out = []
    for p in producers:
        out += [item for item in getattr(p, field) if item not in out]
    return out


def measure(producers, plan):
    """Runs what the producers need; every Wine server it started is ended."""
    samples = Samples()
    win64, win32 = union(producers, "win64"), union(producers, "win32")
    idle, host = union(producers, "idle"), union(producers, "host")
    try:
        if win64 or win32:
            prefix, server = ready_prefix("main")
            if win64:
                log("== Windows benchmarks (win64): " + " ".join(win64))
                samples.win64 = driver("win64", prefix, server, plan, win64)
            if win32:
                log("== Windows benchmarks (win32): " + " ".join(win32))
                samples.win32 = driver("win32", prefix, server, plan, win32)
        if "allocations" in host:
            samples.allocations = allocations()
        if "ini_load" in host:
            log("== INI load against " + INI_LOAD_BASE)
            samples.ini_load = ini_load(plan)
        if idle:
            log("== idle: " + " ".join(idle))
            samples.idle = idle_cost(plan.idle_seconds, plan.idle_runs, only=idle)
        if "sizes" in host:
            samples.sizes = sizes()
    finally:
        for name in PREFIXES:
            subprocess.run(["wineserver", "-k"],
                           env={**os.environ, "WINEPREFIX": prefix_path(name)},
                           stderr=subprocess.DEVNULL)
    return samples


def rows_of(producers, samples, plan, judge):
    table = Table(judge=judge)
    owners = []
    for p in producers:
        before = len(table.rows)
        p.function(table, samples, plan)
        owners += [p.name] * (len(table.rows) - before)
    return table, owners


def table_rows(text):
    """The first cells of the rows of every table of the form the bench
    writes, with their line numbers."""
    rows = []
    in_table = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.startswith("| figure | measured |"):
            in_table = True
            continue
        if in_table and line.startswith("|"):
            if not line.startswith("| ---"):
                rows.append((number, line[2:].split(" | ", 1)[0]))
        else:
            in_table = False
    return rows


def check(path):
    """The table in `path` against the rows the producers write: 0 when they
    are the same, 1 (naming the rows) otherwise."""
    with open(path, encoding="utf-8") as source:
        found = table_rows(source.read())
    table, owners = rows_of(PRODUCERS, Samples(), Plan(smoke=False), judge=True)
    known = {row[0]: owner for row, owner in zip(table.rows, owners)}
    problems = []
    seen = {}
    for number, figure in found:
        if figure not in known:
            problems.append(f"{path}:{number}: no producer writes the row \"{figure}\"")
        elif figure in seen:
            problems.append(f"{path}:{number}: the row \"{figure}\" again (first at line "
                            f"{seen[figure]})")
        seen.setdefault(figure, number)
    for figure, owner in known.items():
        if figure not in seen:
            problems.append(f"{path}: the row \"{figure}\" of producer {owner} is missing")
    if not found:
        problems.append(f"{path}: no table")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{path}: {len(found)} rows, each written by a producer "
              f"({len(PRODUCERS)} producers)")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--smoke", action="store_true",
                        help="run every benchmark briefly; judge nothing, write nothing")
    parser.add_argument("--no-build", action="store_true", help="use the builds as they are")
    parser.add_argument("--only", metavar="ROWS",
                        help="run only these producers' rows (comma-separated; see --list); "
                             "print, write nothing")
    parser.add_argument("--only-log", action="store_true",
                        help="run only the rows of -log= and of the dry run (--only log_*)")
    parser.add_argument("--list", action="store_true", help="name the producers of rows")
    parser.add_argument("--check", action="store_true",
                        help="compare the tables of docs/benchmarks.md with the rows the "
                             "producers write; build and run nothing")
    options = parser.parse_args()
    report = os.path.join(ROOT, "docs", "benchmarks.md")
    if options.check:
        return check(report)
    if options.list:
        for p in PRODUCERS:
            print(p.name)
        return 0

    names = None
    if options.only:
        names = options.only.split(",")
    elif options.only_log:
        names = [p.name for p in PRODUCERS if p.name.startswith("log_")]
    producers = selected(names)
    plan = Plan(options.smoke)
    started = time.time()
    if not options.no_build:
        build(BENCH_PRESETS)
    samples = measure(producers, plan)
    table, _ = rows_of(producers, samples, plan, judge=not options.smoke)
    text = table.markdown()
    print(text)
    log(f"== {time.time() - started:.0f} s")
    if options.smoke or names is not None:
        return 0
    write_report(report, text, plan)
    return 0


def write_report(path, table, plan):
    notes = ""
    if os.path.exists(path):
        # Everything from the findings heading on is written by hand and kept.
        old = open(path, encoding="utf-8").read()
        marker = old.find("## Findings")
        if marker >= 0:
            notes = old[marker:]
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip() or "unknown"
    # The findings may be edited while the bench runs; they are not measured.
    dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no",
                            "--", ".", ":!docs/benchmarks.md"],
                           capture_output=True, text=True).stdout.strip()
    head = [
        "# Benchmarks",
        "",
        "Written by `tools/bench`, every row in one run (the table and the",
        "machine; the findings below are kept). Every ratio is measured against",
        "its reference in the same run, the two alternating, as the median of",
        f"{plan.repetitions} repetitions (idle cost: {plan.idle_runs} runs of "
        f"{plan.idle_seconds} s; reaction: {plan.trials} trials;",
        f"a watch's reaction with a log: {plan.log_trials} trials; a watch's CPU under a load "
        f"of notifications:",
        f"{plan.load_seconds} s each). Absolute times are for this machine only.",
        "",
        f"Run {now} on commit {commit}" + (" with changes not committed" if dirty else "")
        + ", on:",
        "",
    ] + [f"- {line}" for line in machine()] + ["", table, ""]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(head) + ("\n" + notes if notes else ""))
    log(f"wrote {path}")


if __name__ == "__main__":
    sys.exit(main())
