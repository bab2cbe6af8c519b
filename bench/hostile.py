#!/usr/bin/env python3
"""What hostile pages cost downbook: memory, processor time, and the time to an answer.

Started by bench/hostile.sh, which builds the binaries first. Nothing is
asserted; the targets are only printed beside the figures.

1. The page readers in one process (bench_parse): each reader's time and
   answer for a tag of 40,000 attributes behind "<!-- --!>", a search
   answer of 80,000 "last page" links, and 29 MB of empty elements before a
   chapter's content block.
2. Whole downloads from the fake site on 127.0.0.1, one chapter for each
   worker, every chapter page hostile (many elements, or a gzip-coded page
   that decodes to 30 MB): peak resident memory (the kernel's count for the
   whole run), processor time, and how many chapters were saved and how
   many failed with which reason.
3. A search whose answer holds 80,000 "last page" links: the time from the
   typed name to the list of books.
4. Searches and book pages that are hostile (a gzip-coded search answer or
   book page that decodes to millions of elements where the program reads,
   a search answer that names a trillion result pages): peak resident
   memory, the time from the typed name to the end of the pass, and the
   line the pass ended with.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the download benchmark's site and runner)

LIST_MARK = "请选择需要下载的书籍序号".encode()


def failure_reasons(output):
    """The reasons of the failed chapters on downbook's output, with their counts."""
    reasons = {}
    for line in output.splitlines():
        # "reason: address", or "无法获取 address (reason)" for a failed request
        match = re.search(r"下载失败: (?:无法获取 \S+ \((.*)\)|(.*): http://)", line)
        if match:
            reason = match.group(1) or match.group(2)
            reasons[reason] = reasons.get(reason, 0) + 1
    return reasons


def run_once(downbook, bench_site, site_args, typed):
    """Runs downbook against a bench_site of these options, typing `typed`;
    returns its output, its time, its own peak memory (the kernel's VmHWM,
    read while it runs: ru_maxrss would count this benchmark's own memory
    too), its processor time and its exit status."""
    site = bench.Site(bench_site, ["--chars", "300", *site_args])
    home = tempfile.mkdtemp(prefix="downbook-hostile-")
    try:
        env = {"HOME": home, "http_proxy": site.address, "PATH": bench.CLEAN_PATH, "LANG": "C.UTF-8"}
        started = time.monotonic()
        proc = subprocess.Popen([downbook], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env)
        peaks, stop = {}, threading.Event()
        watcher = threading.Thread(target=bench.watch_memory, args=(proc.pid, peaks, stop))
        watcher.start()
        proc.stdin.write(typed.encode())
        proc.stdin.close()
        output = proc.stdout.read().decode(errors="replace")
        stop.set()
        watcher.join()
        _, status, usage = os.wait4(proc.pid, 0)
        return {
            "output": output,
            "seconds": time.monotonic() - started,
            "rss_mib": peaks.get("VmHWM", usage.ru_maxrss) / 1024,
            "cpu": usage.ru_utime + usage.ru_stime,
            "exit": os.waitstatus_to_exitcode(status),
        }
    finally:
        site.close()
        subprocess.run(["rm", "-rf", home])


def download_figures(downbook, bench_site, workers, hostile):
    """Runs one download of `workers` hostile chapters; returns its figures."""
    figures = run_once(downbook, bench_site, [*hostile, "--book", "恶意页面:%d" % workers], "恶意页面\n0\n")
    figures["saved"] = figures["output"].count(bench.PROGRESS.decode())
    figures["reasons"] = failure_reasons(figures["output"])
    return figures


def pass_figures(downbook, bench_site, hostile):
    """Searches for a book whose search answer or book page is hostile and
    chooses it; returns the run's figures and the line its pass ended with."""
    figures = run_once(downbook, bench_site, [*hostile, "--book", "hostile:3"], "hostile\n0\n")
    ends = [re.sub(r"http://\S+", "<address>", line) for line in figures["output"].splitlines()
            if line.startswith(("错误信息", "下载完成,耗时", "未找到"))]
    figures["ended"] = ends[0][:110] if ends else "(no line)"
    return figures


def time_to_list(downbook, bench_site, links):
    """Seconds from the typed name to the list of books, for an answer of `links` last links."""
    site = bench.Site(bench_site, ["--chars", "300", "--last-links", str(links), "--book", "lastlinks:3"])
    home = tempfile.mkdtemp(prefix="downbook-hostile-")
    try:
        env = {"HOME": home, "http_proxy": site.address, "PATH": bench.CLEAN_PATH, "LANG": "C.UTF-8"}
        proc = subprocess.Popen([downbook], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env)
        # The prompt first, so that the program's start is not counted.
        seen = b""
        while "请输入想要下载的小说名称".encode() not in seen:
            seen += os.read(proc.stdout.fileno(), 1 << 16)
        started = time.monotonic()
        proc.stdin.write(b"lastlinks\n")
        proc.stdin.flush()
        seen = b""
        while LIST_MARK not in seen:
            data = os.read(proc.stdout.fileno(), 1 << 16)
            if not data:
                return float("nan")
            seen += data
        elapsed = time.monotonic() - started
        proc.stdin.close()
        proc.wait()
        return elapsed
    finally:
        site.close()
        subprocess.run(["rm", "-rf", home])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder with downbook and bench/")
    parser.add_argument("--downbook", help="the program to measure (default: the build's)")
    args = parser.parse_args()
    downbook = args.downbook or os.path.join(args.build, "downbook")
    bench_site = os.path.join(args.build, "bench", "bench_site")
    bench_parse = os.path.join(args.build, "bench", "bench_parse")
    workers = os.cpu_count() or 1

    print("1. the page readers in one process (target: 0.1 s for the tag of 40,000 attributes)")
    if args.downbook:
        print("   (bench_parse is this build's readers, not those of %s)" % downbook)
    sys.stdout.flush()
    subprocess.run([bench_parse], check=True)
    print()

    print("2. %d chapters at once (one for each worker), each page with this before its content block" % workers)
    print("   (target: peak resident memory at most 300 MiB)")
    cases = [("29 MB of empty elements <i></i>", ["--before-content", str(29 << 20), "<i></i>"]),
             ("29 MB of <i></i> with a line end after each", ["--before-content", str(29 << 20), "<i></i>\n"]),
             ("8 MB of <p>", ["--before-content", str(8 << 20), "<p>"]),
             ("30 MB of x, gzip-coded (30 KB on the wire)", ["--bomb", str(30 << 20)]),
             ("2 GiB of x, coded gzip, gzip (a few KB)", ["--stacked-bomb", str(2 << 30)])]
    for name, hostile in cases:
        figures = download_figures(downbook, bench_site, workers, hostile)
        reasons = ", ".join("%d: %s" % (count, reason) for reason, count in figures["reasons"].items())
        print("   %-45s peak %6.1f MiB  cpu %5.2f s  %5.2f s  saved %d  failed %s"
              % (name, figures["rss_mib"], figures["cpu"], figures["seconds"], figures["saved"], reasons or "none"))
        sys.stdout.flush()
    print()

    print("3. a search answer of 80,000 last page links (target: the list within 1 s)")
    print("   from the typed name to the list: %.3f s" % time_to_list(downbook, bench_site, 80000))
    print()

    print("4. hostile search answers and book pages (target: peak resident memory at most 300 MiB, a message)")
    cases = [("search answer: 8,000,000 <br> in its info block", ["--hostile-page", "info", str(32_000_000), "<br>"]),
             ("search answer: 4,000,000 <!----> before its info block",
              ["--hostile-page", "before-info", str(28 << 20), "<!---->"]),
             ("book page: 4,000,000 <i></i> in its first link", ["--hostile-page", "first-link", str(28 << 20), "<i></i>"]),
             ("search answer: 999999999999 result pages", ["--result-pages", "999999999999"])]
    for name, hostile in cases:
        figures = pass_figures(downbook, bench_site, hostile)
        print("   %-55s peak %6.1f MiB  %6.2f s  %s" % (name, figures["rss_mib"], figures["seconds"], figures["ended"]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
