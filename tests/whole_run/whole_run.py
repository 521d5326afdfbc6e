#!/usr/bin/env python3
"""Whole headless runs compared against a stored list of CRC-32s.

For the built-in content and two seeded data sets, each run plainly, with the key "1" two
seconds in and with Esc thirty seconds in, the CRC-32 of the trace, of the frame dump and of
the WAV must equal the stored ones. Frame dumps are streamed through a pipe, never stored; with
--dump-files (a program that cannot write to an inherited descriptor, such as a Windows build
under Wine) each goes to a file that is removed once read, and --jobs bounds how many runs (and
so how many of those files) there are at once. --runner starts both programs through another
(e.g. wine).

  whole_run.py --retrace BIN --tool TOOL --list crcs.txt [--update] [--runner CMD] [--dump-files] [--jobs N]
               [--options "--simd avx2"]
"""
import shlex
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import threading
import zlib

DATA_SETS = [("assets", ["assets"]), ("seed1", ["random", "--seed", "1"]), ("seed2", ["random", "--seed", "2"])]
RUNS = [("plain", []), ("keys-49@2", ["--keys", "49@2"]), ("esc-27@30", ["--keys", "27@30"])]
FILES = ("trace", "frames", "wav")
FRAME_BYTES = 64000 + 768


def file_crc(path):
    crc = 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 20):
            crc = zlib.crc32(chunk, crc)
    return crc


def run_case_dumping_to_file(retrace, data_dir, work_dir, data_set, run, options):
    """run_case with the frame dump in a file of its own, read and removed afterwards."""
    trace = os.path.join(work_dir, f"{data_set}-{run}.trace")
    wav = os.path.join(work_dir, f"{data_set}-{run}.wav")
    frames = os.path.join(work_dir, f"{data_set}-{run}.frames")
    command = retrace + ["--headless", "--data", data_dir, "--trace", trace, "--wav", wav,
                         "--dump-frames", frames] + options
    process = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=900)
    crcs = {"trace": file_crc(trace), "frames": file_crc(frames), "wav": file_crc(wav)}
    count = os.path.getsize(frames) // FRAME_BYTES
    for path in (trace, wav, frames):
        os.remove(path)
    return (data_set, run), crcs, count, process.returncode, process.stderr


def run_case(retrace, data_dir, work_dir, data_set, run, options):
    """Runs one case; returns (key, {file: crc}, frame count, exit status)."""
    trace = os.path.join(work_dir, f"{data_set}-{run}.trace")
    wav = os.path.join(work_dir, f"{data_set}-{run}.wav")
    read_end, write_end = os.pipe()
    result = {"crc": 0, "bytes": 0}

    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            while chunk := pipe.read(1 << 20):
                result["crc"] = zlib.crc32(chunk, result["crc"])
                result["bytes"] += len(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    command = retrace + ["--headless", "--data", data_dir, "--trace", trace, "--wav", wav,
                         "--dump-frames", f"/dev/fd/{write_end}"] + options
    try:
        process = subprocess.run(command, pass_fds=[write_end], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, timeout=600)
    finally:
        os.close(write_end)
        reader.join()
    crcs = {"trace": file_crc(trace), "frames": result["crc"], "wav": file_crc(wav)}
    os.remove(trace)
    os.remove(wav)
    return (data_set, run), crcs, result["bytes"] // FRAME_BYTES, process.returncode, process.stderr


def format_line(key, crcs, frames, status):
    return (f"{key[0]} {key[1]} trace={crcs['trace']:08x} frames={crcs['frames']:08x} "
            f"wav={crcs['wav']:08x} frame_count={frames} exit={status}")


def parse_list(path):
    stored = {}
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            stored[(fields[0], fields[1])] = dict(field.split("=", 1) for field in fields[2:])
    return stored


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--retrace", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--list", required=True)
    parser.add_argument("--update", action="store_true", help="write the list from this program")
    parser.add_argument("--runner", default="", help="a command both programs are started through")
    parser.add_argument("--dump-files", action="store_true", help="frame dumps through files, not pipes")
    parser.add_argument("--jobs", type=int, default=0, help="runs at once (default: all)")
    parser.add_argument("--options", default="", help="more options for every run (which must not change a byte)")
    args = parser.parse_args()
    runner = shlex.split(args.runner)
    retrace, tool = runner + [args.retrace], runner + [args.tool]
    case = run_case_dumping_to_file if args.dump_files else run_case

    with tempfile.TemporaryDirectory(prefix="retrace-whole-run-") as work_dir:
        for name, tool_args in DATA_SETS:
            subprocess.run(tool + [tool_args[0], os.path.join(work_dir, name)] + tool_args[1:], check=True)
        cases = [(name, run, options + args.options.split()) for name, _ in DATA_SETS for run, options in RUNS]
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs or len(cases)) as pool:
            results = list(pool.map(lambda c: case(retrace, os.path.join(work_dir, c[0]), work_dir, *c), cases))

    lines = [format_line(key, crcs, frames, status) for key, crcs, frames, status, _ in results]
    if args.update:
        with open(args.list, "w") as f:
            f.write("# Whole headless runs: data set, run, CRC-32 of the trace, the frame dump and the WAV,\n"
                    "# the number of frames and the exit status. Written by scripts/update-whole-run-crcs.sh.\n")
            f.write("\n".join(lines) + "\n")
        print("\n".join(lines))
        return 0

    stored = parse_list(args.list)
    failures = []
    for (key, crcs, frames, status, stderr), line in zip(results, lines):
        want = stored.get(key)
        if want is None:
            failures.append(f"{key[0]} / {key[1]}: not in {args.list}")
            continue
        now = dict(field.split("=", 1) for field in line.split()[2:])
        for field in FILES + ("frame_count", "exit"):
            if want.get(field) != now[field]:
                what = {"trace": "the trace", "frames": "the frame dump", "wav": "the WAV"}.get(field, field)
                failures.append(f"{key[0]} / {key[1]}: {what} differs (stored {want.get(field)}, now {now[field]})")
        if stderr.strip():
            failures.append(f"{key[0]} / {key[1]}: standard error: {stderr.decode(errors='replace').strip()}")
    for line in lines:
        print(line)
    if failures:
        print("\nwhole-run mismatch (if the change is meant to alter the content or the pictures, run "
              "scripts/update-whole-run-crcs.sh and commit the list with it):", file=sys.stderr)
        for failure in failures:
            print("  " + failure, file=sys.stderr)
        return 1
    print(f"all {len(lines)} whole runs match {args.list}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
