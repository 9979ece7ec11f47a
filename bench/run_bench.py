#!/usr/bin/env python3
"""Runs the benchmark suite and writes docs/benchmarks.md (see tools/bench).

Every figure is a ratio against a reference measured in the same run, the
two alternating (A B A B ...), and the median over the repetitions. With
--smoke every benchmark runs briefly and nothing is judged or written.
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

def driver(preset, prefix, server, repetitions, names):
    bin_folder = os.path.join(BUILD, preset, "bin")
    work = os.path.join(BENCH, "work-" + preset)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    result = wine(prefix, os.path.join(bin_folder, "tolvaren_bench.exe"), windows_path(work),
                  str(server), str(repetitions), *names, timeout=1200)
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

    def watch(polling, notify, log=False):
        ini = ("[idle]\r\ncheckType=change\r\n"
               "triggerKeyName=HKEY_CURRENT_USER\\Software\\TolvarenBench\\Idle\\Flag\r\n"
               "triggerKeyState=exists\r\ntriggerKeyType=DWORD\r\ntriggerKeyValue=1\r\n"
               f"polling={polling}\r\ntimeout={lifetime_ms}\r\nonTimeout=nothing\r\n")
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


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--smoke", action="store_true",
                        help="run every benchmark briefly; judge nothing, write nothing")
    parser.add_argument("--no-build", action="store_true", help="use the builds as they are")
    parser.add_argument("--only-log", action="store_true",
                        help="run only the rows of -log= and of the dry run; print, write nothing")
    parser.add_argument("--only", metavar="NAMES",
                        help="run only these rows (comma-separated: startup, timeout); "
                             "print, write nothing")
    options = parser.parse_args()
    smoke = options.smoke
    repetitions = 1 if smoke else 7
    started = time.time()

    if not options.no_build:
        build(["host", "win64", "win32"])
    table = Table(judge=not smoke)
    if options.only:
        names = options.only.split(",")
        unknown = [name for name in names if name not in ("startup", "timeout", "ini", "ini_load")]
        if unknown:
            parser.error("--only takes startup, timeout, ini and ini_load, not "
                         f"{', '.join(unknown)}")
        if "ini_load" in names:
            ini_load_rows(table, smoke)
            names.remove("ini_load")
        if not names:
            print(table.markdown())
            return 0
        prefix, server = ready_prefix("main")
        s64 = driver("win64", prefix, server, repetitions, names)
        s32 = driver("win32", prefix, server, repetitions, ["startup"]) if "startup" in names else {}
        if "startup" in names:
            startup_rows(table, s64, s32)
        if "timeout" in names:
            timeout_rows(table, s64)
        if "ini" in names:
            ini_rows(table, s64)
        subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": prefix},
                       stderr=subprocess.DEVNULL)
        print(table.markdown())
        log(f"== {time.time() - started:.0f} s")
        return 0
    if options.only_log:
        prefix, server = ready_prefix("main")
        s64 = driver("win64", prefix, server, repetitions, ["log_poll", "log_reaction", "log_check"])
        idle_seconds = 3 if smoke else 60
        idle = idle_cost(idle_seconds, 1 if smoke else 3, only=["log"])
        log_rows(table, s64, idle["log"], idle_seconds)
        for name in PREFIXES:
            subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": prefix_path(name)},
                           stderr=subprocess.DEVNULL)
        print(table.markdown())
        log(f"== {time.time() - started:.0f} s")
        return 0

    prefix, server = ready_prefix("main")
    log("== Windows benchmarks (win64)")
    names = ["poll", "memory", "startup", "toggle", "reaction", "timeout", "closeall", "ini",
             "notify_reaction", "notify_deep", "notify_parts", "notify_load", "log_poll",
             "log_reaction", "log_check"]
    s64 = driver("win64", prefix, server, repetitions, names)
    log("== Windows benchmarks (win32)")
    s32 = driver("win32", prefix, server, repetitions, ["poll", "startup"])

    for label, samples in (("x64", s64), ("x86", s32)):
        for kind in ("STRING", "DWORD", "BINARY", "MULTI_STRING"):
            rows = [r for r in samples.get("poll", []) if r[0] == kind]
            pairs = [(float(r[1]), float(r[2])) for r in rows]
            ratio = median(ratios(pairs))
            wall = median(ratios([(float(r[3]), float(r[4])) for r in rows]))
            table.add(f"poll cost {kind} ({label})",
                      f"{median([a for a, _ in pairs]) / 1000:.1f} µs CPU per poll; "
                      f"ratio **{ratio:.3f}** (wall-clock ratio {wall:.3f})",
                      f"bare open/query/close: {median([b for _, b in pairs]) / 1000:.1f} µs",
                      "≤ 1.05", ratio <= 1.05)

    # The polls' rows first, then the wakes'.
    for kind, name, items, per_poll in sorted(allocations(), key=lambda row: row[0] != "alloc"):
        bound = 0 if name != "MULTI_STRING" else 2 * items
        what = "per poll" if kind == "alloc" else "per notified wake (re-arm, one read)"
        table.add(f"allocations {what} {name}" + (f", {items} items" if items > 1 else ""),
                  f"{per_poll:g}", "—",
                  "0" if bound == 0 else f"≤ {items} per list (two lists: ≤ {bound})",
                  per_poll <= bound)

    idle_seconds = 3 if smoke else 60
    idle = idle_cost(idle_seconds, 1 if smoke else 3)
    idle_pairs = [(r[0], r[1]) for r in idle["poll"]]
    ratio = median(ratios(idle_pairs))
    table.add(f"idle cost of a watch, {idle_seconds} s at polling 50, `-notify=FALSE`",
              f"{median([a for a, _ in idle_pairs]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"ratio **{ratio:.3f}**",
              f"bare poller: {median([b for _, b in idle_pairs]) / 1e6:.1f} ms", "≤ 1.05",
              ratio <= 1.05)

    times, launches, _ = reaction_rows(s64, "reaction", 50)
    launch = median(launches)
    reference = 25 + launch
    table.add(f"reaction, {len(times)} trials at polling 50, `-notify=FALSE`",
              f"median **{median(times):.1f} ms**, p95 **{p95(times):.1f} ms**",
              f"25 ms + median launch {launch:.1f} ms = {reference:.1f} ms",
              f"median ≤ {reference + 5:.1f}, p95 ≤ {50 + launch + 10:.1f}",
              median(times) <= reference + 5 and p95(times) <= 50 + launch + 10)

    timeout_rows(table, s64)
    startup_rows(table, s64, s32)

    rows = [tuple(map(float, row)) for row in s64.get("toggle", [])]
    ratio = median(ratios([(a, b) for a, b, _ in rows]))
    same = median(ratios([(a, c) for a, _, c in rows]))
    table.add("instance control: TOGGLE closing a watch (`-notify=FALSE`)",
              f"{median([r[0] for r in rows]):.1f} ms to the watch's exit; ratio **{ratio:.3f}** "
              f"(against the empty program importing the same DLLs: {same:.3f})",
              f"empty GUI program's run: {median([r[1] for r in rows]):.1f} ms; importing the "
              f"same DLLs: {median([r[2] for r in rows]):.1f} ms", "≤ 1.20", ratio <= 1.20)

    per_watch = {}
    for count, whole, _ in s64.get("closeall", []):
        per_watch.setdefault(int(count), []).append(float(whole) / int(count))
    counts = sorted(per_watch)
    if counts:
        base = median(per_watch[counts[0]])
        for count in counts:
            ratio = median(per_watch[count]) / base
            table.add(f"scale: CLOSEALL over {count} watches (`-notify=FALSE`)",
                      f"{median(per_watch[count]):.2f} ms per watch; ratio **{ratio:.3f}**",
                      f"{base:.2f} ms per watch at {counts[0]}", "≤ 1.5 at the largest",
                      ratio <= 1.5)

    ini_rows(table, s64)
    ini_load_rows(table, smoke)

    for preset, size in sizes().items():
        table.add(f"size of `tolvaren.exe` ({'x64' if preset == 'win64' else 'x86'}, stripped)",
                  f"{size / 1024:.1f} KB", "—", "≤ 200 KB", size <= 200 * 1024)

    memory = [tuple(map(float, row)) for row in s64.get("memory", [])]
    ratio = median(ratios([(r[0], r[1]) for r in memory]))
    threaded = median(ratios([(r[0], r[4]) for r in memory]))
    table.add("memory: peak private bytes of a watch, `-notify=FALSE`",
              f"{median([r[0] for r in memory]) / 1024:.0f} KB; ratio **{ratio:.3f}** "
              f"(against the reference with a second thread: {threaded:.3f})",
              f"one hidden window, same DLLs: {median([r[1] for r in memory]) / 1024:.0f} KB; "
              f"with a second idle thread: {median([r[4] for r in memory]) / 1024:.0f} KB",
              "≤ 1.25", ratio <= 1.25)

    notify_rows(table, s64, idle["notify"], idle["empty"], idle_seconds, 1 if smoke else 10)
    log_rows(table, s64, idle["log"], idle_seconds)

    for name in PREFIXES:
        subprocess.run(["wineserver", "-k"], env={**os.environ, "WINEPREFIX": prefix_path(name)},
                       stderr=subprocess.DEVNULL)

    text = table.markdown()
    print(text)
    log(f"== {time.time() - started:.0f} s")
    if smoke:
        return 0
    write_report(text, repetitions)
    return 0


def ini_rows(table, s64):
    """The INI-per-line scaling rows: each size against the smallest."""
    per_line = {}
    for row in s64.get("ini", []):
        for item in row:
            lines, value = item.split(":")
            per_line.setdefault(int(lines), []).append(float(value.rstrip("!")))
    sizes_ini = sorted(per_line)
    if sizes_ini:
        base = median(per_line[sizes_ini[0]])
        for lines in sizes_ini:
            ratio = median(per_line[lines]) / base
            table.add(f"scale: INI of {lines:,} lines",
                      f"{median(per_line[lines]):.0f} ns per line; ratio **{ratio:.3f}**",
                      f"{base:.0f} ns per line at {sizes_ini[0]:,}", "≤ 1.2 at the largest",
                      ratio <= 1.2)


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


def ini_load_rows(table, smoke):
    """An INI file of 100,000 lines read by this reader and by the base's, in turn."""
    folder = os.path.join(BENCH, "ini-load")
    base = os.path.join(folder, INI_LOAD_BASE)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    archive = subprocess.run(["git", "-C", ROOT, "archive", INI_LOAD_BASE, *INI_LOAD_SOURCES,
                              "tests/fake_platform.cpp", "tests/fake_platform.h"],
                             check=True, capture_output=True).stdout
    run(["tar", "-x", "-C", base], input=archive)
    programs = {"today": os.path.join(folder, "today.bin"),
                "branch": os.path.join(folder, "branch.bin")}
    ini_load_build(base, programs["today"])
    ini_load_build(ROOT, programs["branch"])
    lines = 1000 if smoke else 100000
    samples = {name: [] for name in programs}
    for _ in range(1 if smoke else 15):
        for name, program in programs.items():
            out = subprocess.run([program, str(lines), "2"], check=True, capture_output=True,
                                 text=True).stdout
            samples[name] += [float(row.split()[2]) for row in out.splitlines()]
    pairs = list(zip(samples["branch"], samples["today"]))
    ratio = median(ratios(pairs))
    table.add(f"INI of {lines:,} lines against the reader of {INI_LOAD_BASE} (host, CPU time)",
              f"{median(samples['branch']):.1f} ns per line; ratio **{ratio:.3f}**",
              f"{INI_LOAD_BASE}: {median(samples['today']):.1f} ns per line", "≤ 1.05",
              ratio <= 1.05)


def timeout_rows(table, s64):
    for timeout in (200, 1000):
        rows = [(float(a), float(b)) for t, a, b in s64.get("timeout", []) if int(t) == timeout]
        lateness = [a - b - timeout for a, b in rows]
        table.add(f"timeout {timeout} ms, `-notify=FALSE`",
                  f"median lateness **{median(lateness):.1f} ms** "
                  f"(window to command {median([a for a, _ in rows]):.1f} ms)",
                  f"the timeout; launch alone {median([b for _, b in rows]):.1f} ms",
                  "≤ 20 ms", median(lateness) <= 20)


def startup_rows(table, s64, s32):
    for label, samples in (("x64", s64), ("x86", s32)):
        rows = [tuple(map(float, row)) for row in samples.get("startup", [])]
        ratio = median(ratios([(a, b) for a, b, _ in rows]))
        same = median(ratios([(a, c) for a, _, c in rows]))
        table.add(f"start-up `-execmode=CLOSE -section=absent` ({label})",
                  f"{median([r[0] for r in rows]):.1f} ms; ratio **{ratio:.3f}** "
                  f"(against the same program importing the same DLLs: {same:.3f})",
                  f"empty GUI program: {median([r[1] for r in rows]):.1f} ms; importing "
                  f"advapi32, user32, shell32, ole32: {median([r[2] for r in rows]):.1f} ms",
                  "≤ 1.10", ratio <= 1.10)


PREFIXES = ("main", "idle-a", "idle-b", "idle-c", "idle-d", "idle-e", "idle-f", "idle-g")


def log_rows(table, s64, idle_rows, idle_seconds):
    """The rows of a watch with `-log=` set, and of the dry run."""
    rows = [tuple(map(float, row)) for row in s64.get("log_poll", []) if float(row[0]) >= 0]
    # At polling 1 a poll comes every millisecond: the polls are taken as the
    # milliseconds measured, the same for both; the system calls per second
    # (the same number per poll) tell whether both polled as often.
    per_poll = [(r[0] / r[2], r[1] / r[3]) for r in rows]
    ratio = median(ratios(per_poll))
    rate = median(ratios([(r[4] / r[2], r[5] / r[3]) for r in rows]))
    table.add("poll cost of a watch with `-log=` set, polling 1, `-notify=FALSE`, the trigger "
              f"not holding, {len(rows)} runs of {median([r[2] for r in rows]) / 1000:.0f} s",
              f"{median([a for a, _ in per_poll]) / 1000:.1f} µs CPU per poll (process + "
              f"wineserver); ratio **{ratio:.3f}** (system calls per second, with the log "
              f"against without: {rate:.3f})",
              f"the same watch without `-log=`: {median([b for _, b in per_poll]) / 1000:.1f} µs",
              "≤ 1.02", ratio <= 1.02)

    differences = [r[0] - r[1] for r in idle_rows]
    table.add(f"idle cost of a watch with `-log=` set, {idle_seconds} s at polling 50, "
              "`-notify=FALSE`",
              f"{median([r[0] for r in idle_rows]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"difference **{median(differences) / 1e6:+.1f} ms** (the differences: "
              + ", ".join(f"{d / 1e6:+.1f}" for d in differences) + ")",
              f"the same watch without `-log=`: {median([r[1] for r in idle_rows]) / 1e6:.1f} ms",
              "within ± 5 ms", bool(differences) and abs(median(differences)) <= 5e6)

    for polling in (50, 60000):
        # Trial by trial: the watch without a log, with `-log=`, and with
        # `-log=` while another process holds the log's turn; to the
        # command's first instruction, then to the creation of its process
        # (the launch handed over: what the log could delay).
        trials = [r for r in s64.get("log_reaction", []) if int(r[0]) == polling]
        complete = [tuple(map(float, r[1:7])) for r in trials if "miss" not in r[1:7]]
        misses = len(trials) - len(complete)
        note = f"; {misses} trials with a miss left out" if misses else ""
        first = [r[1] - r[0] for r in complete]
        logged = [r[4] - r[3] for r in complete]
        first_held = [r[2] - r[1] for r in complete]
        held = [r[5] - r[4] for r in complete]
        table.add(f"reaction of a notified watch with `-log=` against the same watch without it, "
                  f"{len(complete)} trials at polling {polling}",
                  f"to the command's process: median {median([r[4] for r in complete]):.1f} ms, "
                  f"difference **{median(logged):+.1f} ms**; to its first instruction: median "
                  f"{median([r[1] for r in complete]):.1f} ms, difference {median(first):+.1f} ms "
                  f"(medians of the trials' differences){note}",
                  f"without `-log=`: {median([r[3] for r in complete]):.1f} ms to the process, "
                  f"{median([r[0] for r in complete]):.1f} ms to the first instruction",
                  "≤ 2 ms", bool(complete) and median(logged) <= 2)
        table.add(f"the same with another process holding the log's turn (taken once the watch "
                  f"waits), {len(complete)} trials at polling {polling}",
                  f"to the command's process: median {median([r[5] for r in complete]):.1f} ms, "
                  f"difference **{median(held):+.1f} ms** against `-log=` with the turn free; to "
                  f"its first instruction: {median(first_held):+.1f} ms{note}",
                  f"`-log=`, the turn free: {median([r[4] for r in complete]):.1f} ms to the "
                  f"process, {median([r[1] for r in complete]):.1f} ms to the first instruction",
                  "≤ 2 ms more", bool(complete) and median(held) <= 2)

    rows = [tuple(map(float, row)) for row in s64.get("log_check", [])]
    ratio = median(ratios([(r[0], r[1]) for r in rows]))
    box = median([r[2] - r[3] for r in rows])
    table.add("CPU of a `-execmode=CHECK` run to its end, its box pressed as it appears, "
              f"{len(rows)} runs",
              f"{median([r[0] for r in rows]) / 1e6:.1f} ms CPU of its own threads (wall "
              f"{median([r[4] for r in rows]):.1f} ms); ratio **{ratio:.3f}**",
              f"an OPEN run of the same section (the trigger holds at once, no exec command, no "
              f"box): {median([r[1] for r in rows]) / 1e6:.1f} ms (wall "
              f"{median([r[5] for r in rows]):.1f} ms); one such box in the empty program "
              f"importing the same DLLs: {box / 1e6:+.1f} ms", "≤ 1.20", ratio <= 1.20)


def notify_rows(table, s64, idle_rows, idle_empty, idle_seconds, load_seconds):
    """The rows of a watch that learns of changes by notification."""
    def reaction_row(figure, reactions, launches, slack_median, slack_p95, note=""):
        launch_median, launch_p95 = median(launches), p95(launches)
        goal = f"median ≤ {launch_median + slack_median:.1f}"
        met = bool(reactions) and median(reactions) <= launch_median + slack_median
        if slack_p95 is not None:
            goal += f", p95 ≤ {launch_p95 + slack_p95:.1f}"
            met = met and p95(reactions) <= launch_p95 + slack_p95
        table.add(figure,
                  f"median **{median(reactions):.1f} ms**, p95 **{p95(reactions):.1f} ms**"
                  + missed(reactions),
                  f"launch alone: median {launch_median:.1f} ms, p95 {launch_p95:.1f} ms" + note,
                  goal, met)

    for polling in (50, 1000, 60000):
        reactions, launches, _ = reaction_rows(s64, "notify_reaction", polling)
        reaction_row(f"reaction, notify on, {len(reactions)} trials at polling {polling}",
                     reactions, launches, 3, 10)
    for polling in (50, 1000, 60000):
        reactions, launches, _ = reaction_rows(s64, "notify_deep", polling)
        reaction_row(f"reaction, notify on, the trigger's key created two levels below the "
                     f"nearest existing key, from the value's write, {len(reactions)} trials at "
                     f"polling {polling}", reactions, launches, 3, 10)

    # The watch beside the reference reactor, which reacts with the least a
    # program can do, its steps timed; then the reactor with COM and the
    # shell used once before.
    rows = [r for r in s64.get("notify_parts", []) if "miss" not in r]
    watch = [float(r[1]) for r in rows]
    launches = [float(r[2]) for r in rows]
    cold = [median([float(r[i]) for r in rows]) for i in range(3, 8)]
    warm = [median([float(r[i]) for r in rows]) for i in range(8, 13)]
    table.add(f"reaction, notify on, polling 60000, beside the reference reactor, {len(rows)} "
              "trials (explains the reaction rows)",
              f"watch: median **{median(watch):.1f} ms**; reactor: median **{cold[0]:.1f} ms** "
              f"(woken {cold[1]:.2f} ms after the write, window closed in {cold[2]:.2f} ms, COM "
              f"in {cold[3]:.2f} ms, ShellExecuteExW returned in {cold[4]:.1f} ms); reactor with "
              f"COM and the shell used once before: median **{warm[0]:.1f} ms** (window closed "
              f"in {warm[2]:.2f} ms, COM in {warm[3]:.2f} ms)",
              f"launch alone: median {median(launches):.1f} ms", "—", None)

    differences = [r[0] - r[1] for r in idle_rows]
    table.add(f"idle cost of a watch, {idle_seconds} s at polling 60000, notify on",
              f"{median([r[0] for r in idle_rows]) / 1e6:.1f} ms CPU (process + wineserver); "
              f"difference **{median(differences) / 1e6:+.1f} ms** (the differences: "
              + ", ".join(f"{d / 1e6:+.1f}" for d in differences) + "); the process's own "
              f"threads: {median([r[2] for r in idle_rows]) / 1e6:.2f} ms",
              "one wait on an event beside a hidden window thread: "
              f"{median([r[1] for r in idle_rows]) / 1e6:.1f} ms, its own threads "
              f"{median([r[3] for r in idle_rows]) / 1e6:.2f} ms; the server of an empty prefix "
              "beside them: " + ", ".join(f"{e / 1e6:.1f}" for e in idle_empty) + " ms",
              "≤ reference + 5 ms", median(differences) <= 5e6)

    load = [tuple(map(float, row)) for row in s64.get("notify_load", []) if float(row[0]) >= 0]
    ratio = median(ratios([(r[0], r[1]) for r in load]))
    same_order = median(ratios([(r[0], r[2]) for r in load]))
    table.add("CPU of the watch's own threads (not wineserver), notify on, polling 60000, while "
              "a sibling value in the trigger's key is rewritten 1,000 times a second for "
              f"{load_seconds} s",
              f"{median([r[0] for r in load]) / 1e6:.1f} ms ({median([r[3] for r in load]):.0f} "
              f"writes); ratio **{ratio:.3f}** (against the reference arming before its read, "
              f"as the watch does: {same_order:.3f})",
              "one read per notification: "
              f"{median([r[1] for r in load]) / 1e6:.1f} ms; arming before the read: "
              f"{median([r[2] for r in load]) / 1e6:.1f} ms", "≤ 1.20", ratio <= 1.20)
    reactions, launches, loaded = reaction_rows(s64, "notify_load_reaction", 60000)
    reaction_row(f"reaction under that load, notify on, {len(reactions)} trials at polling 60000",
                 reactions, launches, 5, None,
                 f"; under the load: median {median(loaded):.1f} ms, "
                 f"p95 {p95(loaded):.1f} ms")


def write_report(table, repetitions):
    path = os.path.join(ROOT, "docs", "benchmarks.md")
    notes = ""
    if os.path.exists(path):
        # Everything from the findings heading on is written by hand and kept.
        old = open(path, encoding="utf-8").read()
        marker = old.find("## Findings")
        if marker >= 0:
            notes = old[marker:]
    now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    head = [
        "# Benchmarks",
        "",
        "Written by `tools/bench` (the table and the machine; the findings below",
        "are kept). Every ratio is measured against its reference in the same run,",
        f"the two alternating, as the median of {repetitions} repetitions (idle cost:",
        "3 runs of 60 s; reaction: 50 trials; a watch's CPU under a load of",
        "notifications: 10 s each). Absolute times are for this machine only.",
        "",
        f"Run {now} on:",
        "",
    ] + [f"- {line}" for line in machine()] + ["", table, ""]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(head) + ("\n" + notes if notes else ""))
    log(f"wrote {path}")


if __name__ == "__main__":
    sys.exit(main())
