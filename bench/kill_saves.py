#!/usr/bin/env python3
"""Kills saves at random moments and checks what they leave.

    bench/kill_saves.py [RECORDS] [KILLS_PER_WAY] [--seed N]     (default 1000000 and 10)

Builds tarnwick-db (Release, in build-bench) and makes a monster file of RECORDS records with
gen_db.py, its lines ended by LF, so that saving it (tarnwick-db normalize FILE FILE, which writes
CR LF exactly as the editor's Save does) changes every line: a file torn between the two, the new
head on the old tail, is neither. Two ways of saving are killed, KILLS_PER_WAY times each, with
SIGKILL at a moment drawn evenly from the length of an uninterrupted save of that way:

  in place   the file has a second hard link, so the save writes over it, keeping its old bytes
             in a synced backup (.mob_db.txt.tarnwick-backup) until the new ones are on disk;
  replaced   the save writes a temporary file and renames it over the old one.

After each kill the file must be wholly old or wholly new, or (in place) its backup must exist and
hold the old bytes whole; any backup that exists must hold them. The temporary files a killed
save leaves are counted; the next save of the file removes them. Prints a table of outcomes.
"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
DATA = os.path.join(BUILD, "kill")
TOOL = os.path.join(BUILD, "tools", "tarnwick-db")
NAME = "mob_db.txt"


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "tarnwick-db"], check=True,
                   stdout=subprocess.DEVNULL)


def prepare(records):
    os.makedirs(DATA, exist_ok=True)
    old = os.path.join(DATA, "old.txt")
    new = os.path.join(DATA, "new.txt")
    generated = os.path.join(DATA, "generated.txt")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_db.py"), "mob", str(records),
                    generated, "--items", str(records)], check=True)
    with open(generated, "rb") as src, open(old, "wb") as dst:
        for block in iter(lambda: src.read(1 << 20), b""):
            dst.write(block.replace(b"\r", b""))
    os.remove(generated)
    subprocess.run([TOOL, "normalize", "mob", old, new], check=True)
    return old, new


class Folder:
    """The folder a save works in: the file, its second link for in-place saves, and what killed
    saves leave beside it."""

    def __init__(self, way, old):
        self.way = way
        self.old = old
        self.dir = os.path.join(DATA, way.replace(" ", "-"))
        self.file = os.path.join(self.dir, NAME)
        self.backup = os.path.join(self.dir, "." + NAME + ".tarnwick-backup")

    def reset(self):
        """The old file again, with no backup; temporary files of earlier kills stay, for the
        next save to remove."""
        os.makedirs(self.dir, exist_ok=True)
        for name in (NAME, "link.txt", "." + NAME + ".tarnwick-backup"):
            path = os.path.join(self.dir, name)
            if os.path.exists(path):
                os.remove(path)
        shutil.copyfile(self.old, self.file)
        if self.way == "in place":
            os.link(self.file, os.path.join(self.dir, "link.txt"))

    def temps(self):
        return [n for n in os.listdir(self.dir) if n.startswith("." + NAME + ".tmp")]

    def save(self):
        return subprocess.Popen([TOOL, "normalize", "mob", self.file, self.file],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def run_way(way, old, new, kills, rng):
    folder = Folder(way, old)
    old_sum, new_sum = digest(old), digest(new)
    # The length of an uninterrupted save, the best of two.
    lengths = []
    for _ in range(2):
        folder.reset()
        start = time.monotonic()
        save = folder.save()
        _, err = save.communicate()
        lengths.append(time.monotonic() - start)
        if save.returncode != 0 or digest(folder.file) != new_sum:
            sys.exit("an uninterrupted %s save failed: %s" % (way, err.decode(errors="replace")))
    length = min(lengths)

    outcomes = {"old": 0, "new": 0, "old, backup whole": 0, "torn, backup whole": 0,
                "new, backup whole": 0, "FAILED": 0}
    most_temps = 0
    for _ in range(kills):
        folder.reset()
        save = folder.save()
        time.sleep(rng.uniform(0, length))
        save.send_signal(signal.SIGKILL)
        save.wait()
        now = digest(folder.file)
        has_backup = os.path.exists(folder.backup)
        backup_whole = has_backup and digest(folder.backup) == old_sum
        state = "old" if now == old_sum else "new" if now == new_sum else "torn"
        if way == "in place" and digest(os.path.join(folder.dir, "link.txt")) != now:
            outcome = "FAILED"
        elif has_backup and not backup_whole:
            outcome = "FAILED"
        elif state == "torn" and not backup_whole:
            outcome = "FAILED"
        else:
            outcome = state + (", backup whole" if has_backup else "")
        outcomes[outcome] += 1
        most_temps = max(most_temps, len(folder.temps()))

    # The next save of the file removes what the last kill left.
    left_by_kill = len(folder.temps())
    folder.reset()
    save = folder.save()
    save.communicate()
    left_after_save = len(folder.temps())
    shutil.rmtree(folder.dir)
    return length, outcomes, most_temps, left_by_kill, left_after_save


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("records", type=int, nargs="?", default=1000000)
    ap.add_argument("kills", type=int, nargs="?", default=10)
    ap.add_argument("--seed", type=int, default=20)
    args = ap.parse_args()
    build()
    old, new = prepare(args.records)
    rng = random.Random(args.seed)
    print("%d monster records: %.1f MB before the save, %.1f MB after; %d kills per way, seed %d"
          % (args.records, os.path.getsize(old) / 1e6, os.path.getsize(new) / 1e6, args.kills,
             args.seed))
    print()
    header = ("way", "save s", "old", "new", "old+bak", "torn+bak", "new+bak", "FAILED",
              "tmp/kill", "tmp next")
    print("%-9s %7s %5s %5s %8s %9s %8s %7s %9s %9s" % header)
    failed = 0
    for way in ("in place", "replaced"):
        length, o, most_temps, left_by_kill, left_after = run_way(way, old, new, args.kills, rng)
        failed += o["FAILED"]
        print("%-9s %7.2f %5d %5d %8d %9d %8d %7d %9d %9d" % (
            way, length, o["old"], o["new"], o["old, backup whole"], o["torn, backup whole"],
            o["new, backup whole"], o["FAILED"], most_temps, left_after))
    print()
    print("old/new: the file wholly old/new; +bak: its backup exists and holds the old bytes whole;")
    print("tmp/kill: most temporary files a kill left; tmp next: left after the next save")
    os.remove(old)
    os.remove(new)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
