#!/usr/bin/env python3
"""Times downbook's download phase against the fake novel site on 127.0.0.1.

Started by bench/run.sh, which builds the binaries first. Every figure comes
from this one run on this machine; nothing is asserted, the targets are only
printed beside the figures.

The download phase is timed from downbook's own output: from the moment the
line "共 N 章,开始创建多进程进行下载...." arrives on its standard output to
the moment the line "下载完成,耗时:X.XX 秒!" arrives. The program's own
figure from that last line is shown beside it.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

START_MARK = "章,开始创建多进程进行下载....".encode()
MERGE_MARK = "下载完成,开始合并章节".encode()
END_MARK = "下载完成,耗时:".encode()
PROGRESS = "正在下载: ".encode()
FAILURE = "错误信息:".encode()
CLEAN_PATH = "/usr/local/bin:/usr/bin:/bin"


class Site:
    """One bench_site process: its proxy address and its books."""

    def __init__(self, exe, args):
        self.proc = subprocess.Popen([exe, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, encoding="utf-8")
        self.books = {}
        book = None
        for line in self.proc.stdout:
            word, _, rest = line.rstrip("\n").partition(" ")
            if word == "address":
                self.address = rest
                self.port = int(rest.rsplit(":", 1)[1])
            elif word == "book":
                number, chapters, page_bytes, title = rest.split(" ", 3)
                book = {"number": int(number), "chapters": int(chapters), "page_bytes": int(page_bytes),
                        "title": title, "urls": []}
                self.books[title] = book
            elif word == "url":
                book["urls"].append(rest)
            elif word == "ready":
                return
        raise RuntimeError("bench_site ended before it was ready")

    def close(self):
        """Stops the server; returns how many requests it answered."""
        self.proc.stdin.close()
        tail = self.proc.stdout.read().split()
        self.proc.wait()
        return int(tail[1]) if len(tail) == 2 and tail[0] == "requests" else -1


def watch_memory(pid, peaks, stop):
    """Samples the process's anonymous and file-backed resident memory, and the
    kernel's count of its peak (VmHWM), until stopped."""
    path = "/proc/%d/status" % pid
    while not stop.is_set():
        try:
            with open(path) as status:
                for line in status:
                    name, _, value = line.partition(":")
                    if name in ("RssAnon", "RssFile", "VmHWM"):
                        peaks[name] = max(peaks.get(name, 0), int(value.split()[0]))
        except (OSError, ValueError):
            return
        stop.wait(0.005)


def run_downbook(exe, site, title, chapters, extra_env=None):
    """Runs one download of the book; returns its figures."""
    home = tempfile.mkdtemp(prefix="downbook-bench-")
    env = {"HOME": home, "http_proxy": site.address, "PATH": CLEAN_PATH, "LANG": "C.UTF-8", **(extra_env or {})}
    errors = tempfile.TemporaryFile()
    try:
        proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, env=env)
        started = time.monotonic()
        peaks, stop = {}, threading.Event()
        watcher = threading.Thread(target=watch_memory, args=(proc.pid, peaks, stop), daemon=True)
        watcher.start()
        proc.stdin.write((title + "\n0\n").encode())
        proc.stdin.close()
        fd = proc.stdout.fileno()
        chunks = []
        tail = b""
        t_start = t_merge = t_end = None
        while True:
            data = os.read(fd, 1 << 16)
            now = time.monotonic()
            if not data:
                break
            chunks.append(data)
            window = tail + data
            if t_start is None and START_MARK in window:
                t_start = now
            if t_merge is None and MERGE_MARK in window:
                t_merge = now
            if t_end is None and END_MARK in window:
                t_end = now
            tail = window[-64:]
        stop.set()
        watcher.join()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        finished = time.monotonic()
        output = b"".join(chunks)
        own = None
        at = output.find(END_MARK)
        if at >= 0:
            own = float(output[at + len(END_MARK):].split(" ".encode())[0])
        book_file = os.path.join(home, "DownBook", title + ".txt")
        return {
            "ok": proc.returncode == 0 and t_start is not None and t_end is not None
            and output.count(PROGRESS) == chapters and FAILURE not in output and os.path.exists(book_file),
            "exit": proc.returncode,
            "phase": (t_end - t_start) if t_start and t_end else math.nan,
            "own": own if own is not None else math.nan,
            "merge": (t_end - t_merge) if t_merge and t_end else math.nan,
            "whole": finished - started,
            # The kernel's peak of the program's own memory, read while it runs:
            # ru_maxrss would count this process's memory too, which the kernel
            # carries over from the fork into the program it runs.
            "rss_kb": peaks.get("VmHWM", usage.ru_maxrss),
            "anon_kb": peaks.get("RssAnon", 0),
            "file_kb": peaks.get("RssFile", 0),
            "cpu": usage.ru_utime + usage.ru_stime,
            "book_bytes": os.path.getsize(book_file) if os.path.exists(book_file) else 0,
        }
    finally:
        errors.close()
        shutil.rmtree(home, ignore_errors=True)


def run_curl(site, urls, workers, workdir):
    config = os.path.join(workdir, "curl-%d.conf" % len(urls))
    if not os.path.exists(config):
        with open(config, "w") as out:
            for url in urls:
                out.write('url = "%s"\noutput = "/dev/null"\n' % url)
    command = ["curl", "--parallel", "--parallel-max", str(workers), "--proxy", site.address,
               "--silent", "--show-error", "--no-progress-meter", "--fail", "--config", config]
    started = time.monotonic()
    result = subprocess.run(command, env={"PATH": CLEAN_PATH}, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace")[-2000:])
    return elapsed, result.returncode


def curl_config(workdir, name, urls, outputs):
    """A curl config file fetching the URLs, each into its output."""
    config = os.path.join(workdir, name)
    with open(config, "w") as out:
        for url, output in zip(urls, outputs):
            out.write('url = "%s"\noutput = "%s"\n' % (url, output))
    return config


def run_timed(commands):
    """Starts the commands at once and waits for all; their wall time and processor time together."""
    started = time.monotonic()
    procs = [subprocess.Popen(c, env={"PATH": CLEAN_PATH}, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
             for c in commands]
    cpu, failed = 0.0, 0
    for proc in procs:
        _, status, usage = os.wait4(proc.pid, 0)
        cpu += usage.ru_utime + usage.ru_stime
        if os.waitstatus_to_exitcode(status) != 0:
            failed += 1
            sys.stderr.write(proc.stderr.read().decode(errors="replace")[-2000:])
        proc.stderr.close()
    return time.monotonic() - started, cpu, failed


def curl_command(site, config, parallel):
    command = ["curl", "--proxy", site.address, "--silent", "--show-error", "--no-progress-meter", "--fail",
               "--config", config]
    return command[:1] + (["--parallel", "--parallel-max", str(parallel)] if parallel > 1 else []) + command[1:]


def processor_case(downbooks, site, title, workers, runs, workdir):
    """Processor time of whole downloads against curl on the same pages, and the
    download phase against W single-connection clients, all interleaved."""
    urls = site.books[title]["urls"]
    chapters = len(urls)
    null = curl_config(workdir, "cpu-null.conf", urls, ["/dev/null"] * len(urls))
    files = os.path.join(workdir, "cpu-files")
    own = curl_config(workdir, "cpu-files.conf", urls, [os.path.join(files, "%05d.txt" % (i + 1))
                                                          for i in range(len(urls))])
    shares = [curl_config(workdir, "cpu-floor-%d.conf" % w, urls[w::workers], ["/dev/null"] * len(urls[w::workers]))
              for w in range(workers)]
    run_timed([curl_command(site, null, workers)])  # warms the server's threads
    figures = {"curl": [], "curl files": [], "floor": []}
    for name, _ in downbooks:
        figures[name] = []
    for _ in range(runs):
        for name, exe in downbooks:
            figures[name].append(run_downbook(exe, site, title, chapters))
        figures["curl"].append(run_timed([curl_command(site, null, workers)]))
        os.makedirs(files)
        figures["curl files"].append(run_timed([curl_command(site, own, workers)]))
        shutil.rmtree(files)
        figures["floor"].append(run_timed([curl_command(site, share, 1) for share in shares]))
    for name, _ in downbooks:
        check(figures[name], "%s (%s)" % (title, name))
    for kind in ("curl", "curl files", "floor"):
        if any(failed for _, _, failed in figures[kind]):
            print("  warning: a run of %s had failures" % kind, file=sys.stderr)
    return figures


def run_load(exe, site, urls, connections, rounds, workdir):
    listing = os.path.join(workdir, "urls-%d.txt" % len(urls))
    with open(listing, "w") as out:
        out.write("\n".join(urls) + "\n")
    result = subprocess.run([exe, str(site.port), listing, str(connections), str(rounds)],
                            capture_output=True, text=True)
    fields = result.stdout.split()
    values = dict(zip(fields[0::2], fields[1::2]))
    if "seconds" not in values:
        raise RuntimeError("bench_load failed: " + result.stderr)
    return int(values["requests"]), int(values["bytes"]), float(values["seconds"]), int(values["failures"])


def median(values):
    values = [v for v in values if not math.isnan(v)]
    return statistics.median(values) if values else math.nan


def check(runs, what):
    for run in runs:
        if not run["ok"]:
            print("  warning: a run of %s did not finish cleanly (exit %s)" % (what, run["exit"]), file=sys.stderr)


PROCESSOR_TITLE = "测速八千字节"


def processor_measurement(bench_site, downbooks, workers, runs, workdir):
    # Case 5, processor time: 5,000 chapters of pages of about 8.5 KB, no delay.
    site = Site(bench_site, ["--chars", "2000", "--page-bytes", "8500", "--book", "%s:5000" % PROCESSOR_TITLE])
    try:
        figures = processor_case(downbooks, site, PROCESSOR_TITLE, workers, runs, workdir)
        figures["page_bytes"] = site.books[PROCESSOR_TITLE]["page_bytes"]
    finally:
        site.close()
    return figures


def print_processor_case(figures, downbooks, workers, runs):
    curl_cpu = median([cpu for _, cpu, _ in figures["curl"]])
    files_cpu = median([cpu for _, cpu, _ in figures["curl files"]])
    floor = median([elapsed for elapsed, _, _ in figures["floor"]])
    print("5 processor time, 5,000 chapters of %.1f KB pages from bench_site, no delay; median of %d interleaved runs"
          % (figures["page_bytes"] / 1000, runs))
    print("  curl --parallel --parallel-max %d, to /dev/null: cpu %.3f s (%.0f us/page), wall %.3f s"
          % (workers, curl_cpu, curl_cpu / 5000 * 1e6, median([e for e, _, _ in figures["curl"]])))
    print("  the same, each page to its own file:        cpu %.3f s (%.0f us/page)"
          % (files_cpu, files_cpu / 5000 * 1e6))
    print("  fetch floor, %d single-connection curls, each 1/%d of the pages: %.3f s (cpu %.3f s)"
          % (workers, workers, floor, median([cpu for _, cpu, _ in figures["floor"]])))
    for name, _ in downbooks:
        chosen = figures[name]
        cpu = median([r["cpu"] for r in chosen])
        phase = median([r["phase"] for r in chosen])
        fetching = median([r["phase"] - r["merge"] for r in chosen])
        print("  %-8s cpu %.3f s (%.0f us/ch) = %.2f x curl (target <= 4, aim 3), %.2f x curl to files; "
              "peak %.1f MiB" % (name, cpu, cpu / 5000 * 1e6, cpu / curl_cpu, cpu / files_cpu,
                                 max(r["rss_kb"] for r in chosen) / 1024))
        print("           download phase %.3f s = %.2f x the floor (target <= 1.5); without the merge %.3f s = "
              "%.2f x; merge %.3f s" % (phase, phase / floor, fetching, fetching / floor,
                                         median([r["merge"] for r in chosen])))
        print("           runs, cpu (s): %s" % " ".join("%.2f" % r["cpu"] for r in chosen))
    print("  runs, curl cpu (s): %s" % " ".join("%.2f" % cpu for _, cpu, _ in figures["curl"]))
    print("  runs, floor (s):    %s" % " ".join("%.3f" % e for e, _, _ in figures["floor"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder with downbook and bench/")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each measurement; the median is shown")
    parser.add_argument("--processor-only", action="store_true",
                        help="only the processor time against curl (case 5), in %d or more interleaved runs" % 5)
    parser.add_argument("--baseline", help="another downbook, run interleaved with this one in case 5")
    args = parser.parse_args()

    downbook = os.path.join(args.build, "downbook")
    bench_site = os.path.join(args.build, "bench", "bench_site")
    bench_load = os.path.join(args.build, "bench", "bench_load")
    workers = os.cpu_count() or 1  # what std::thread::hardware_concurrency reports: online processors
    allowed = len(os.sched_getaffinity(0))
    repeat = max(1, args.repeat)
    workdir = tempfile.mkdtemp(prefix="downbook-bench-")
    clock = time.monotonic()

    print("downbook download benchmark: W = %d workers (logical processors; nproc %d), median of %d runs"
          % (workers, allowed, repeat))
    print("download phase = time from the \"共 N 章\" line to the \"下载完成,耗时\" line on downbook's output")
    print()

    processor_runs = max(5, repeat)
    downbooks = [("downbook", downbook)] + ([("baseline", os.path.abspath(args.baseline))] if args.baseline else [])
    if args.processor_only:
        try:
            print_processor_case(processor_measurement(bench_site, downbooks, workers, processor_runs, workdir),
                                 downbooks, workers, processor_runs)
        finally:
            shutil.rmtree(workdir, ignore_errors=True)
        print("benchmark took %.0f s" % (time.monotonic() - clock))
        return

    try:
        # 1. Latency-bound: 2,000 chapter pages that each take 20 ms to answer; short
        # pages (300 characters) first, so that the wait dominates, then ~15 KB ones.
        delay_ms, latency_chapters = 20, 2000
        slow = Site(bench_site, ["--chars", "300", "--delay-ms", str(delay_ms),
                                 "--book", "慢站短章:%d" % latency_chapters])
        latency_runs = [run_downbook(downbook, slow, "慢站短章", latency_chapters) for _ in range(repeat)]
        slow_urls = slow.books["慢站短章"]["urls"]
        # What the same server allows: a lean client and curl, W connections each.
        latency_load = run_load(bench_load, slow, slow_urls, workers, 1, workdir)
        latency_curl, _ = run_curl(slow, slow_urls, workers, workdir)
        served = [slow.close()]
        slow = Site(bench_site, ["--chars", "3000", "--page-bytes", "15000", "--delay-ms", str(delay_ms),
                                 "--book", "慢站长章:%d" % latency_chapters])
        latency_big_runs = [run_downbook(downbook, slow, "慢站长章", latency_chapters) for _ in range(repeat)]
        served.append(slow.close())
        check(latency_runs + latency_big_runs, "the latency-bound book")
        ideal = math.ceil(latency_chapters / workers) * delay_ms / 1000

        # 2-4. No delay, pages of about 15 KB (3,000 characters in markup).
        sizes = [(500, "测速五百章"), (2000, "测速两千章"), (5000, "测速五千章")]
        fast = Site(bench_site, ["--chars", "3000", "--page-bytes", "15000"]
                    + [arg for count, title in sizes for arg in ("--book", "%s:%d" % (title, count))])
        big_title = sizes[-1][1]
        big_urls = fast.books[big_title]["urls"]
        page_bytes = fast.books[big_title]["page_bytes"]
        run_curl(fast, big_urls[:200], workers, workdir)  # warms the server's threads and curl's files
        runs = {count: [] for count, _ in sizes}
        curl_times = []
        for _ in range(repeat):
            for count, title in sizes:
                runs[count].append(run_downbook(downbook, fast, title, count))
            seconds, code = run_curl(fast, big_urls, workers, workdir)
            if code != 0:
                print("  warning: curl ended with %d" % code, file=sys.stderr)
            curl_times.append(seconds)
        for count, title in sizes:
            check(runs[count], title)
        load_connections, load_rounds = 4 * workers, 2
        load = [run_load(bench_load, fast, big_urls, load_connections, load_rounds, workdir) for _ in range(repeat)]
        served.append(fast.close())

        # Before the long book: a child's peak memory counts this process's as
        # it forks, which the long book's addresses make larger.
        processor = processor_measurement(bench_site, downbooks, workers, processor_runs, workdir)

        # 5. Memory of a long book: 100,000 chapters of the same pages, one run
        # (about 15 s; the site holds 1.5 GB of pages, the run writes 3 GB).
        long_chapters, long_title = 100000, "测速十万章"
        long_site = Site(bench_site, ["--chars", "3000", "--page-bytes", "15000",
                                      "--book", "%s:%d" % (long_title, long_chapters)])
        long_run = run_downbook(downbook, long_site, long_title, long_chapters)
        served.append(long_site.close())
        check([long_run], long_title)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    big = runs[5000]
    phase = median([r["phase"] for r in big])
    fetching = median([r["phase"] - r["merge"] for r in big])
    curl_time = median(curl_times)
    load_rate = median([requests / seconds for requests, _, seconds, _ in load])
    load_mb = median([size / seconds / 1e6 for _, size, seconds, _ in load])
    load_failures = sum(f for _, _, _, f in load)
    peak_kb = max(r["rss_kb"] for r in big)
    lat_phase = median([r["phase"] for r in latency_runs])

    lat_big_phase = median([r["phase"] for r in latency_big_runs])
    rows = [
        ("1 latency-bound: 2,000 ch x 20 ms, short",
         "%.3f s (own %.2f s)" % (lat_phase, median([r["own"] for r in latency_runs])),
         "ideal ceil(2000/%d) x 20 ms = %.3f s" % (workers, ideal),
         "%.3f x ideal" % (lat_phase / ideal), "<= 1.05"),
        ("  same site, other clients (1 run)",
         "lean client %.3f s, curl %.3f s" % (latency_load[2], latency_curl),
         "downbook merge %.3f s" % median([r["merge"] for r in latency_runs]),
         "%.3f, %.3f x ideal" % (latency_load[2] / ideal, latency_curl / ideal), ""),
        ("  the same, ~15 KB pages",
         "%.3f s (own %.2f s)" % (lat_big_phase, median([r["own"] for r in latency_big_runs])),
         "downbook merge %.3f s" % median([r["merge"] for r in latency_big_runs]),
         "%.3f x ideal" % (lat_big_phase / ideal), "<= 1.05"),
        ("2 throughput: 5,000 ch, ~%.1f KB pages" % (page_bytes / 1000),
         "%.3f s (own %.2f s)" % (phase, median([r["own"] for r in big])),
         "curl --parallel-max %d: %.3f s" % (workers, curl_time),
         "%.3f x curl" % (phase / curl_time), "<= 1.2"),
        ("  without the merge", "%.3f s" % fetching, "", "%.3f x curl" % (fetching / curl_time), "<= 1.0"),
        ("  server alone (bench_load, %d conns)" % load_connections,
         "%.0f pages/s, %.0f MB/s" % (load_rate, load_mb),
         "5,000 pages in %.3f s" % (5000 / load_rate),
         "%s" % ("no failures" if load_failures == 0 else "%d failures" % load_failures), ""),
        ("3 peak resident memory, 5,000 ch", "%.1f MiB" % (peak_kb / 1024),
         "sampled peaks: anon %.1f MiB, files %.1f MiB" % (max(r["anon_kb"] for r in big) / 1024,
                                                           max(r["file_kb"] for r in big) / 1024),
         "", "<= 20 MiB"),
        ("  the same, 100,000 ch (1 run)", "%.1f MiB" % (long_run["rss_kb"] / 1024),
         "sampled peaks: anon %.1f MiB, files %.1f MiB" % (long_run["anon_kb"] / 1024, long_run["file_kb"] / 1024),
         "%.0f bytes/chapter over 5,000 ch" % ((long_run["rss_kb"] - peak_kb) * 1024 / (long_chapters - 5000)),
         "<= 40 MiB, << 300 B"),
        ("  its download phase, cpu", "%.3f s (merge %.3f s)" % (long_run["phase"], long_run["merge"]),
         "cpu %.1f s" % long_run["cpu"], "%.1f us/chapter" % (long_run["cpu"] / long_chapters * 1e6), ""),
    ]
    first_per = median([r["phase"] / sizes[0][0] for r in runs[sizes[0][0]]])
    for count, _ in sizes:
        chosen = runs[count]
        per = median([r["phase"] / count for r in chosen]) * 1e6
        rows.append(("4 cost growth: %s chapters" % format(count, ","),
                     "%.1f us/chapter" % per,
                     "phase %.3f s (merge %.3f s), cpu %.2f s = %.0f us/ch" % (
                         median([r["phase"] for r in chosen]), median([r["merge"] for r in chosen]),
                         median([r["cpu"] for r in chosen]), median([r["cpu"] for r in chosen]) / count * 1e6),
                     "%.2f x %s ch; rss %.1f MB" % (per / 1e6 / first_per, format(sizes[0][0], ","),
                                                    max(r["rss_kb"] for r in chosen) / 1024), "flat"))

    widths = [max(len(row[i]) for row in rows) for i in range(5)]
    header = ("case", "downbook", "reference", "ratio", "target")
    widths = [max(w, len(h)) for w, h in zip(widths, header)]
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line)
    print("-" * len(line))
    for row in rows:
        print("  ".join("%-*s" % (w, cell) for w, cell in zip(widths, row)))
    print()
    print("runs (s): latency  %s" % " ".join("%.3f" % r["phase"] for r in latency_runs))
    print("          ~15 KB   %s" % " ".join("%.3f" % r["phase"] for r in latency_big_runs))
    for count, _ in sizes:
        print("          %5d ch  %s" % (count, " ".join("%.3f" % r["phase"] for r in runs[count])))
    print("          curl      %s" % " ".join("%.3f" % t for t in curl_times))
    print("requests answered by the sites: %s" % ", ".join(str(n) for n in served))
    print()
    print_processor_case(processor, downbooks, workers, processor_runs)
    print("benchmark took %.0f s" % (time.monotonic() - clock))


if __name__ == "__main__":
    main()
