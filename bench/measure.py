#!/usr/bin/python3
"""Times the tessary program, its peers and the floor on the benchmark inputs
and prints the table.

Every command runs once to warm up, then RUNS times, the commands of one
pair taking turns; the table gives the median wall time with the minimum
and maximum, the peak resident set size that /usr/bin/time -v reports, and
the ratios to the floor of the wall time and of the CPU time (user +
system, which the load of other processes disturbs less).  Ratios are taken within this one run
only: the machines are shared, and absolute times from different runs do not
compare.

The threads rows time the THREADS program (bench/threads.cpp) on eight
different pairs: one thread comparing them in turn, and eight threads
comparing them at once; their ratio is the throughput that calls from many
threads gain, which the free cores of the machine bound.

The reflow rows time the full reading on a report with a sentence inserted
on page 1 that moves every later line and page break (1,000 and 10,000
pages), against the same reading with {"flow":false}.

The batch rows time `tessary batch` on the 1,000 small pairs of batch/A
and batch/B with one thread (-j 1) and with eight (-j 8); both must print
the same lines.

With TESSARY_BASELINE naming another build of the program (the commit
before a change that must not cost speed), every tessary command of the
pair rows also runs with it, in the same rounds, and the table ends with
each command's median time over the baseline's, and (where valgrind is
installed) the instructions of each on the report pairs over the
baseline's, which the load of other work does not move.

Usage: measure.py INPUT_DIR WORK_DIR TESSARY FLOOR THREADS [RUNS]
"""
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

# The threads rows: the pairs threads-K.pdf / threads-K-word.pdf that
# make_inputs.py writes, and how often each is compared.
THREAD_PAIRS = 8
THREAD_ROUNDS = 3
# The batch rows' lines: one per pair and the summary.
BATCH_LINES = 1001


def timed(argv, expect, work):
    """Wall seconds, CPU seconds (user + system) and peak RSS in KiB of one
    run; the exit status is checked."""
    log = os.path.join(work, "time.txt")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.run(["/usr/bin/time", "-v", "-o", log] + argv, stdout=null, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if proc.returncode not in expect:
        sys.stderr.write(proc.stderr.decode(errors="replace"))
        sys.exit("measure.py: %s exited with %d" % (" ".join(argv), proc.returncode))
    with open(log) as f:
        text = f.read()
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))
    return elapsed, cpu, rss


def instructions(argv):
    """The instructions callgrind counts for one run of argv."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    if not m:
        sys.exit("measure.py: callgrind counted nothing for %s" % " ".join(argv))
    return int(m.group(1))


class Row:
    def __init__(self, name):
        self.name = name
        self.samples = []

    def add(self, sample):
        self.samples.append(sample)

    def finish(self):
        times = sorted(s[0] for s in self.samples)
        self.median = statistics.median(times)
        self.low, self.high = times[0], times[-1]
        self.cpu = statistics.median(s[1] for s in self.samples)
        self.rss = max(s[2] for s in self.samples)


def measure(commands, work, runs):
    """Every command once to warm up, then RUNS rounds of all of them in
    turn, so that the load of a shared machine falls on all alike."""
    rows = {name: Row(name) for name, _, _ in commands}
    for name, argv, expect in commands:
        timed(argv, expect, work)
    for _ in range(runs):
        for name, argv, expect in commands:
            rows[name].add(timed(argv, expect, work))
    for r in rows.values():
        r.finish()
    return rows


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__.strip().splitlines()[-1])
    inputs, work, tessary, floor, threads = sys.argv[1:6]
    runs = int(sys.argv[6]) if len(sys.argv) == 7 else 5
    baseline = os.environ.get("TESSARY_BASELINE", "")
    os.makedirs(work, exist_ok=True)
    have_comparepdf = shutil.which("comparepdf") is not None
    have_pdftotext = shutil.which("pdftotext") is not None and shutil.which("diff") is not None

    def path(name):
        return os.path.join(inputs, name)

    def floor_list(a, b):
        out = os.path.join(work, "floor-%s-%s.list" % (os.path.basename(a), os.path.basename(b)))
        with open(out, "wb") as f:
            subprocess.run([floor, "index", a, b], stdout=f, check=True)
        return out

    def floor_bytes(a, b, listing):
        out = subprocess.run([floor, "run", a, b, listing], capture_output=True, check=True).stdout.decode()
        m = re.match(r"decoded (\d+) largest_page (\d+)", out)
        return int(m.group(1)), int(m.group(2))

    pairs = [
        ("report", "self", "report.pdf", "report.pdf"),
        ("report", "one word", "report.pdf", "report-word.pdf"),
        ("report", "page removed", "report.pdf", "report-removed.pdf"),
        ("images", "self", "images.pdf", "images.pdf"),
        ("images", "one word", "images.pdf", "images-word.pdf"),
        ("images", "page removed", "images.pdf", "images-removed.pdf"),
        ("report2000", "self", "report2000.pdf", "report2000.pdf"),
    ]
    # The report encrypted (AES-256 and RC4-128): the full reading alone
    # opens it, against the same comparison of the plain files.
    encrypted = {}
    for cipher in ("aes256", "rc4"):
        if os.path.exists(path("report-%s.pdf" % cipher)) and os.path.exists(path("report-word-%s.pdf" % cipher)):
            kind = "one word, " + cipher
            pairs.append(("report", kind, "report-%s.pdf" % cipher, "report-word-%s.pdf" % cipher))
            encrypted[("report", kind)] = ("report", "one word")
    results = {}
    print("%-11s %-13s %-32s %24s %8s %7s %8s" % ("document", "pair", "command", "median s (min-max)", "RSS MiB",
                                                  "/floor", "cpu/floor"))
    for doc, kind, a_name, b_name in pairs:
        a, b = path(a_name), path(b_name)
        same = a == b
        out_pdf = os.path.join(work, "visual.pdf")
        # The floor reads no encrypted file: an encrypted pair's floor is
        # that of its plain files.
        fa, fb = a, b
        if (doc, kind) in encrypted:
            fa, fb = path("report.pdf"), path("report-word.pdf")
        listing = floor_list(fa, fb)
        decoded, largest = floor_bytes(fa, fb, listing)
        status = {0} if same else {1}
        commands = [("floor", [floor, "run", fa, fb, listing], {0})]
        # The full reading (the program's default) and the basic reading
        # side by side.
        readings = (([], ""),) if (doc, kind) in encrypted else (([], ""), (["--basic"], " --basic"))
        for flags, suffix in readings:
            for program, prefix in ((tessary, "tessary"), (baseline, "baseline")):
                if not program:
                    continue
                commands += [
                    (prefix + " compare" + suffix, [program, "compare"] + flags + [a, b], status),
                    (prefix + " text" + suffix, [program, "text"] + flags + [a, b], status),
                    (prefix + " visual" + suffix, [program, "visual"] + flags + [a, b, "-o", out_pdf], status),
                ]
        # comparepdf stops at its first difference: its full pass is the
        # document against itself.
        if (doc, kind) in encrypted:
            pass
        elif have_comparepdf and same and doc != "report2000":
            commands.append(("comparepdf --compare=text", ["comparepdf", "--compare=text", a, b], {0}))
            commands.append(("comparepdf --compare=appearance", ["comparepdf", "--compare=appearance", a, b], {0}))
        if have_pdftotext and doc != "report2000" and (doc, kind) not in encrypted:
            ta, tb = os.path.join(work, "a.txt"), os.path.join(work, "b.txt")
            script = 'pdftotext "$1" "%s" && pdftotext "$2" "%s" && diff "%s" "%s"' % (ta, tb, ta, tb)
            commands.append(("pdftotext x2 + diff", ["sh", "-c", script, "sh", a, b], {0} if same else {1}))
        rows = measure(commands, work, runs)
        floor_time, floor_cpu = rows["floor"].median, rows["floor"].cpu
        for name, r in rows.items():
            print("%-11s %-13s %-32s %8.4f (%.4f-%.4f) %8.1f %7.2f %8.2f" % (
                doc, kind, name, r.median, r.low, r.high, r.rss / 1024.0, r.median / floor_time, r.cpu / floor_cpu))
        sizes = os.path.getsize(a) + os.path.getsize(b)
        results[(doc, kind)] = (rows, sizes, largest, decoded)
        sys.stdout.flush()

    # Eight pairs of equal work, each compared THREAD_ROUNDS times, so the
    # run is long against the start of the process.  Both programs must
    # give the same reports.
    thread_args = [str(THREAD_ROUNDS)]
    for k in range(1, THREAD_PAIRS + 1):
        thread_args += [path("threads-%d.pdf" % k), path("threads-%d-word.pdf" % k)]
    serial_name, parallel_name = "1 thread, the pairs in turn", "%d threads at once" % THREAD_PAIRS
    outputs = [subprocess.run([threads, mode] + thread_args, capture_output=True, check=True).stdout
               for mode in ("serial", "parallel")]
    if outputs[0] != outputs[1]:
        sys.exit("measure.py: the threads program gives other reports at once than in turn: %r %r" %
                 (outputs[0], outputs[1]))
    thread_rows = measure([(serial_name, [threads, "serial"] + thread_args, {0}),
                           (parallel_name, [threads, "parallel"] + thread_args, {0})], work, runs)
    for name, r in thread_rows.items():
        print("%-11s %-13s %-32s %8.4f (%.4f-%.4f) %8.1f %7s %8s" % (
            "threads", "%d pairs" % THREAD_PAIRS, name, r.median, r.low, r.high, r.rss / 1024.0, "-", "-"))
    sys.stdout.flush()

    # The form rows: 1,000 and 10,000 fields (50 a page), one value
    # changed, in the full reading (fields compared, appearances drawn)
    # and the basic one.
    field_rows = {}
    for count in (1000, 10000):
        fa, fb = path("fields-%d.pdf" % count), path("fields-%d-value.pdf" % count)
        rows = measure([("tessary compare", [tessary, "compare", fa, fb], {1}),
                        ("tessary compare --basic", [tessary, "compare", "--basic", fa, fb], {0, 1})], work, runs)
        field_rows[count] = rows
        for name, r in rows.items():
            print("%-11s %-13s %-32s %8.4f (%.4f-%.4f) %8.1f %7s %8s" % (
                "fields", "%d, one value" % count, name, r.median, r.low, r.high, r.rss / 1024.0, "-", "-"))
    sys.stdout.flush()

    # The reflow rows: a sentence inserted on page 1 moves every later line
    # and page break, at 1,000 and 10,000 pages; the full reading (the
    # text as the documents' flow) against the same reading page by page.
    reflow_rows = {}
    for count in (1000, 10000):
        ra, rb = path("reflow-%d.pdf" % count), path("reflow-%d-insert.pdf" % count)
        rows = measure([("tessary compare", [tessary, "compare", ra, rb], {1}),
                        ("tessary compare, flow off", [tessary, "compare", "--options", '{"flow":false}', ra, rb],
                         {1}),
                        ("tessary text", [tessary, "text", ra, rb], {1}),
                        ("tessary text, flow off", [tessary, "text", "--options", '{"flow":false}', ra, rb], {1})],
                       work, runs)
        reflow_rows[count] = rows
        for name, r in rows.items():
            print("%-11s %-13s %-32s %8.4f (%.4f-%.4f) %8.1f %7s %8s" % (
                "reflow", "%d, inserted" % count, name, r.median, r.low, r.high, r.rss / 1024.0, "-", "-"))
    sys.stdout.flush()

    # The batch rows: one process, 1,000 small pairs (some damaged, so the
    # status is 2), one thread against eight.
    batch_dirs = [path(os.path.join("batch", "A")), path(os.path.join("batch", "B"))]
    batch_commands = [("tessary batch -j %d" % n, [tessary, "batch", "-j", str(n)] + batch_dirs, {2}) for n in (1, 8)]
    batch_outputs = [subprocess.run(argv, capture_output=True).stdout for _, argv, _ in batch_commands]
    if batch_outputs[0] != batch_outputs[1] or batch_outputs[0].count(b"\n") != BATCH_LINES:
        sys.exit("measure.py: tessary batch -j 1 and -j 8 do not print the same %d lines" % BATCH_LINES)
    batch_rows = measure(batch_commands, work, runs)
    for name, r in batch_rows.items():
        print("%-11s %-13s %-32s %8.4f (%.4f-%.4f) %8.1f %7s %8s" % (
            "batch", "1,000 pairs", name, r.median, r.low, r.high, r.rss / 1024.0, "-", "-"))
    sys.stdout.flush()

    print()
    print("Ratios within this run:")
    checks = []

    def ratio_line(text, value, limit, at_most):
        ok = value <= limit if at_most else value >= limit
        checks.append(ok)
        print("  %-70s %8.2f  %s %g  %s" % (text, value, "<=" if at_most else ">=", limit, "met" if ok else "NOT met"))

    rows_self = results[("report", "self")][0]
    rows_word = results[("report", "one word")][0]
    ratio_line("tessary text / floor, report against itself", rows_self["tessary text"].median /
               rows_self["floor"].median, 1.5, True)
    ratio_line("tessary text / floor, report against the one-word copy", rows_word["tessary text"].median /
               rows_word["floor"].median, 1.5, True)
    for rows, what in ((rows_self, "itself"), (rows_word, "the one-word copy")):
        print("  %-70s %8.2f  (CPU time, for reference)" % ("tessary text / floor, report against " + what,
                                                              rows["tessary text"].cpu / rows["floor"].cpu))
    if "comparepdf --compare=text" in rows_self:
        ratio_line("comparepdf --compare=text (self) / tessary text (self)",
                   rows_self["comparepdf --compare=text"].median / rows_self["tessary text"].median, 20, False)
        ratio_line("comparepdf --compare=appearance (self) / tessary visual (one word)",
                   rows_self["comparepdf --compare=appearance"].median / rows_word["tessary visual"].median, 50,
                   False)
    else:
        print("  comparepdf not installed: its ratios are not measured")
    if "pdftotext x2 + diff" in rows_word:
        print("  %-70s %8.2f" % ("pdftotext x2 + diff / tessary text, one word",
                                 rows_word["pdftotext x2 + diff"].median / rows_word["tessary text"].median))
    serial, parallel = thread_rows[serial_name], thread_rows[parallel_name]
    print("  %-70s %8.2f  (for reference: %d cores)" % (
        "throughput, %d threads at once / 1 thread in turn (%d different pairs)" % (THREAD_PAIRS, THREAD_PAIRS),
        serial.median / parallel.median, os.cpu_count() or 0))
    print("  %-70s %8.2f  (CPU time, for reference)" % (
        "CPU time, %d threads at once / 1 thread in turn" % THREAD_PAIRS, parallel.cpu / serial.cpu))
    # Fields cost in proportion to their number.
    ratio_line("tessary compare: 10,000 fields / 1,000 fields",
               field_rows[10000]["tessary compare"].median / field_rows[1000]["tessary compare"].median, 12, True)
    # The flow costs at most half as much again as the page-by-page
    # comparison of the same reflowed pair, and grows with the pages.
    for count in (1000, 10000):
        for command in ("tessary compare", "tessary text"):
            ratio_line("%s flow / flow off, %d pages, a sentence inserted on page 1" % (command, count),
                       reflow_rows[count][command].median / reflow_rows[count][command + ", flow off"].median,
                       1.5, True)
    for command in ("tessary compare", "tessary text"):
        ratio_line("%s: 10,000 / 1,000 pages, a sentence inserted on page 1" % command,
                   reflow_rows[10000][command].median / reflow_rows[1000][command].median, 11, True)
    # Eight threads make batch six times faster where eight cores are free.
    one, eight = batch_rows["tessary batch -j 1"], batch_rows["tessary batch -j 8"]
    cores = os.cpu_count() or 0
    if cores >= 8:
        ratio_line("tessary batch -j 1 / -j 8, 1,000 small pairs (%d cores)" % cores, one.median / eight.median, 6,
                   False)
    else:
        print("  %-70s %8.2f  (only %d cores: not a target)" % ("tessary batch -j 1 / -j 8, 1,000 small pairs",
                                                                one.median / eight.median, cores))
    # Decryption costs at most 30 % more than the same comparison of the
    # plain files.
    for key, plain in encrypted.items():
        for command in ("tessary compare", "tessary text", "tessary visual"):
            ratio_line("%s, %s / plain files" % (command, key[1]),
                       results[key][0][command].median / results[plain][0][command].median, 1.3, True)
    # The full reading costs at most half as much again as the basic one.
    for (doc, kind), (rows, _, _, _) in results.items():
        if (doc, kind) in encrypted:
            continue
        for command in ("tessary compare", "tessary text", "tessary visual"):
            ratio_line("%s full / basic reading, %s %s" % (command, doc, kind),
                       rows[command].median / rows[command + " --basic"].median, 1.5, True)
    rows_2000 = results[("report2000", "self")][0]
    for command in ("tessary compare", "tessary text", "tessary visual"):
        ratio_line("%s: 2,000 pages / 1,000 pages (self)" % command,
                   rows_2000[command].median / rows_self[command].median, 2.2, True)
    for (doc, kind), (rows, sizes, largest, _) in results.items():
        bound = (2 * (sizes + largest)) / 1024.0 / 1024.0 + 16
        for command in ("tessary compare", "tessary text", "tessary visual", "tessary text --basic"):
            if command not in rows:
                continue  # the encrypted pairs have no basic reading
            ratio_line("%s peak RSS MiB, %s %s (bound %.1f)" % (command, doc, kind, bound),
                       rows[command].rss / 1024.0, bound, True)
    # Against the baseline build, measured in the same rounds: at most 3 %
    # slower on every row.  The instructions callgrind counts are the same
    # whatever else the machine runs, so they are given beside the times
    # (for the report pairs, where the time goes to the code rather than to
    # reading files).
    if baseline and shutil.which("valgrind"):
        print()
        for doc, kind, a_name, b_name in pairs[:3]:
            for command in ("compare", "text", "visual"):
                for flags in ([], ["--basic"]):
                    extra = ["-o", os.path.join(work, "visual.pdf")] if command == "visual" else []
                    counts = [instructions([program, command] + flags + [path(a_name), path(b_name)] + extra)
                              for program in (tessary, baseline)]
                    ratio_line("instructions, tessary %s / baseline, %s %s" % (
                        " ".join([command] + flags), doc, kind), counts[0] / counts[1], 1.03, True)
    if baseline:
        for (doc, kind), (rows, _, _, _) in results.items():
            for name in sorted(rows):
                if name.startswith("tessary ") and "baseline" + name[len("tessary"):] in rows:
                    ratio_line("%s / baseline, %s %s" % (name, doc, kind),
                               rows[name].median / rows["baseline" + name[len("tessary"):]].median, 1.03, True)
    print()
    print("all targets met" if all(checks) else "%d of %d targets not met" % (checks.count(False), len(checks)))


if __name__ == "__main__":
    main()
