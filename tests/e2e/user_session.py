#!/usr/bin/env python3
"""End-to-end test of the real program, driven from outside as a user would drive it.

Starts the built tarnwick binary on a private Xvfb display with a settings file that names
copies of the sample databases, and sends it real key presses through xdotool (XTEST):
Ctrl+O to load the monsters, Load -> All default, F1 for About, Ctrl+F to find a monster, edit
it and press "Update monster", add an item to a monster's drop on the Items page, Ctrl+Shift+S
(Save -> All files), eXit. Then it compares the saved files byte for byte with bytes computed
here from the samples.

Controls are reached by keyboard only: the menu bar through Alt and the arrow keys, the pages
through Ctrl+PgUp and Ctrl+PgDn, the fields through the pages' tab order. The dialogs' titles
must be their captions exactly. Every wait polls a condition the
test can see from outside (a window shown or gone, a file replaced, the process ended) and
gives up after a bounded time.

Usage: user_session.py TARNWICK_BINARY TARNWICK_DB SAMPLES_DIR [FAILURE_SHOT.png]
TARNWICK_DB (tarnwick-db kinds) names the kinds, their settings lines and their files.
Exit code 77 (skipped) only when Xvfb or xdotool is not installed.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
WAIT = 60.0  # seconds; generous for a loaded 2-core machine, still bounded

SCREEN = (1024, 768)


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=WAIT):
    """Polls condition() until it returns a true value, which is returned; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


# ---------------------------------------------------------------------------------------------
# Expected bytes, computed from the samples without the program's own reader or writer.

def records(data, name):
    """The lines of a database in its normal form (what a save writes back unchanged)."""
    if not data.endswith(b"\r\n"):
        raise Failure(f"sample {name} does not end with CR LF")
    lines = data[:-2].split(b"\r\n")
    for n, line in enumerate(lines, 1):
        if b"\r" in line or b"\n" in line or line == b"" or line.startswith(b"//"):
            raise Failure(f"sample {name} line {n} is not in normal form; the test expects "
                          "samples that a save writes back unchanged")
    return lines


def set_fields(line, changes):
    fields = line.split(b",")
    for column, value in changes.items():
        fields[column - 1] = value
    return b",".join(fields)


def field(line, column):
    return line.split(b",")[column - 1]


# ---------------------------------------------------------------------------------------------
# The display and the program.

class Xvfb:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
            if not ready:
                raise Failure("Xvfb did not report its display number")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb ended at start: " + self.proc.stderr.read().decode(errors="replace"))
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class User:
    """Keyboard and window queries on the display, through xdotool."""

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                text=True, timeout=WAIT)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def key(self, *keys):
        self.xdotool("key", "--delay", "20", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "20", text)

    def windows(self):
        """Ids of the program's visible top-level windows (main window, menus, message boxes)."""
        out = self.xdotool("search", "--onlyvisible", "--classname", "tarnwick", check=False)
        return [int(w) for w in out.split()]

    def describe_windows(self):
        lines = []
        for w in self.windows():
            name = self.xdotool("getwindowname", str(w), check=False).strip()
            geometry = " ".join(self.xdotool("getwindowgeometry", str(w), check=False).split()[2:])
            lines.append(f"  window {w} '{name}' {geometry}")
        return "\n".join(lines) or "  (no window of the program is visible)"


class Program:
    def __init__(self, binary, display, config_home, runtime_dir):
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config_home,
                   XDG_RUNTIME_DIR=runtime_dir, QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("QT_STYLE_OVERRIDE", None)
        self.proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)

    def output(self):
        if self.proc.poll() is None:
            return ""
        return self.proc.stdout.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---------------------------------------------------------------------------------------------
# The session.

def read_kinds(tarnwick_db):
    """The program's kinds, in the order of its table: name -> (settings line, file name)."""
    listed = subprocess.run([tarnwick_db, "kinds"], check=True, stdout=subprocess.PIPE)
    kinds = {}
    for line in listed.stdout.decode().splitlines():
        name, settings_line, file_name = line.split(" ")
        kinds[name] = (int(settings_line), file_name)
    return kinds


def run_session(binary, tarnwick_db, samples, work, shot):
    kinds = read_kinds(tarnwick_db)
    names = {kind: file_name for kind, (_, file_name) in kinds.items()}
    original = {}
    for kind, name in names.items():
        with open(os.path.join(samples, name), "rb") as f:
            original[kind] = f.read()

    # What the user will change, and the lines it must give.
    parsed = {kind: records(original[kind], name) for kind, name in names.items()}
    mobs = parsed["mob"]
    items = parsed["item"]
    shown_mob, target_mob, shown_item = 4, 1, 2  # rows in file order
    for row, dbname in ((shown_mob, b"SHIBEL"), (target_mob, b"RUDMAR")):
        if field(mobs[row], 2) != dbname:
            raise Failure(f"sample monster row {row} is not {dbname.decode()}; update the test")
    item_id = field(items[shown_item], 1)
    edits = {3: b"Shibel Elder", 4: b"61", 5: b"14250"}
    expected_mobs = list(mobs)
    expected_mobs[shown_mob] = set_fields(mobs[shown_mob], edits)
    # "Drop 3" is the third entry of the drop choice: item ID in column 34, chance in 35.
    expected_mobs[target_mob] = set_fields(mobs[target_mob], {34: item_id, 35: b"2500"})
    # The other kinds are loaded and saved unchanged: the same bytes.
    expected = dict(original)
    expected["mob"] = b"".join(line + b"\r\n" for line in expected_mobs)
    if expected["mob"] == original["mob"]:
        raise Failure("the planned edits change nothing; update the test")

    data = os.path.join(work, "data")
    config = os.path.join(work, "config")
    runtime = os.path.join(work, "runtime")
    os.makedirs(data)
    os.makedirs(config)
    os.makedirs(runtime, mode=0o700)
    paths = {kind: os.path.join(data, name) for kind, name in names.items()}
    for kind, path in paths.items():
        with open(path, "wb") as f:
            f.write(original[kind])
    settings = os.path.join(config, "TWK.cfg")
    # The version marker, then each kind's path on its line.
    lines = ["#7"] + [""] * len(kinds)
    for kind, (settings_line, _) in kinds.items():
        lines[settings_line] = paths[kind]
    settings_bytes = b"".join(line.encode() + b"\r\n" for line in lines)
    with open(settings, "wb") as f:
        f.write(settings_bytes)
    before = {kind: os.stat(path).st_ino for kind, path in paths.items()}

    xvfb = Xvfb()
    program = None
    user = User(xvfb.display)
    try:
        # Keep the pointer off the window so that no tool tip opens over it.
        user.xdotool("mousemove", str(SCREEN[0] - 1), str(SCREEN[1] - 1))
        program = Program(binary, xvfb.display, config, runtime)

        def main_window():
            if program.proc.poll() is not None:
                raise Failure(f"tarnwick ended at start with code {program.proc.returncode}")
            shown = user.windows()
            return shown[0] if len(shown) == 1 else None

        window = wait_for("the main window", main_window)
        user.xdotool("windowfocus", "--sync", str(window))

        def only_main_window():
            return user.windows() == [window]

        def menu_open():
            return len(user.windows()) == 2

        def menu(steps_right, entry):
            """Alt opens the menu bar at "eXit"; Right moves along; Down opens the menu at its
            first entry; Down again moves to the entry, Return chooses it."""
            wait_for("no window but the main window", only_main_window)
            user.key("alt", *["Right"] * steps_right, "Down")
            wait_for("the menu to open", menu_open)
            user.key(*["Down"] * entry, "Return")
            wait_for("the menu to close", only_main_window)

        def dialog_closed(what):
            """Waits for a dialog to close, then gives the main window the keyboard focus again:
            there is no window manager on the display to hand it back."""
            wait_for(what, only_main_window)
            user.xdotool("windowfocus", "--sync", str(window))

        def focused(what, finder):
            """Waits for a window, gives it the keyboard focus and a moment to take keys: there
            is no window manager to do it, and a slow (sanitized) build maps a window before it
            takes keys."""
            found = wait_for(what, finder)
            user.xdotool("windowfocus", "--sync", str(found), check=False)
            time.sleep(1.0)
            return found

        def window_named(name):
            def find():
                for w in user.windows():
                    if w != window and user.xdotool("getwindowname", str(w), check=False).strip() == name:
                        return w
                return None
            return find

        # Ctrl+O: Load -> File.. on the Monsters page. The dialog's title is exactly its caption;
        # its file name box has the focus: the path, then Return.
        wait_for("no window but the main window", only_main_window)
        user.key("ctrl+o")
        focused("the open dialog, titled as its caption",
                 window_named("Select MONSTER database file..."))
        user.key("ctrl+a")  # the typed name replaces whatever the box holds
        user.type(paths["mob"])
        user.key("Return")
        dialog_closed("the open dialog to close")

        # Load -> All default (third entry) loads the other two; the monsters are loaded already.
        menu(1, 2)

        # F1: the About window, titled "About" and nothing more; Escape closes it.
        user.key("F1")
        focused("the About window, titled as its caption", window_named("About"))
        user.key("Escape")
        dialog_closed("the About window to close")

        # Ctrl+F: Search on the Monsters page, by database name; the monster found is shown.
        user.key("ctrl+f")
        focused("the search prompt", window_named("Searching engine"))
        user.type(field(mobs[shown_mob], 2).decode())
        user.key("Return")
        dialog_closed("the prompt to close")

        # Ctrl+PgDn, Ctrl+PgUp: round to the Monsters page, the focus on the page tabs. The first
        # Tab goes to the monster list, whose selected entry is the monster found.
        user.key("ctrl+Next", "ctrl+Prior", "Tab")
        # The ID and DB Name boxes are locked, so Tab goes to Name, then Level and HP.
        for value in edits.values():
            user.key("Tab", "ctrl+a")
            user.type(value.decode())
        # On through the boxes of columns 6 to 55, then "Add monster", "Remove monster",
        # "Update monster".
        user.key(*["Tab"] * (55 - 5 + 3), "space")

        # Items page: Ctrl+PgUp goes round to it (Monsters, Monster skills, Items); the first
        # Tab enters the item list.
        user.key("ctrl+Prior", "Tab", "Home", *["Down"] * shown_item)
        # The 17 unlocked item boxes, then the monster choice.
        user.key(*["Tab"] * 18, "ctrl+a")
        user.type(field(mobs[target_mob], 2).decode())
        # The drop choice starts with no entry: Down three times chooses "Drop 3".
        user.key("Tab", "Down", "Down", "Down", "Tab", "ctrl+a")
        user.type("2500")
        user.key("Tab", "space")

        # Ctrl+Shift+S: Save -> All files.
        user.key("ctrl+shift+s")

        def all_saved():
            try:
                return all(os.stat(p).st_ino != before[k] for k, p in paths.items())
            except FileNotFoundError:
                return False

        wait_for("all three files to be saved", all_saved)
        wait_for("no window but the main window", only_main_window)

        # eXit: the first entry of the menu bar.
        user.key("alt", "Return")
        try:
            code = program.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise Failure("tarnwick did not end after eXit")
        if code != 0:
            raise Failure(f"tarnwick ended with code {code}:\n{program.output()}")
    except Failure:
        if shot and shutil.which("import"):
            subprocess.run(["import", "-window", "root", shot], env=user.env,
                           capture_output=True, timeout=WAIT)
            print(f"screen at the failure: {shot}")
        print("visible windows:\n" + user.describe_windows())
        raise
    finally:
        if program:
            program.stop()
            out = program.output()
            if out.strip():
                print("tarnwick said:\n" + out)
        xvfb.stop()

    problems = []
    for kind, path in paths.items():
        with open(path, "rb") as f:
            saved = f.read()
        if saved != expected[kind]:
            problems.append(f"{names[kind]}: {first_difference(saved, expected[kind])}")
    with open(settings, "rb") as f:
        if f.read() != settings_bytes:
            problems.append("the settings file changed")
    leftovers = sorted(set(os.listdir(data)) - set(names.values()))
    if leftovers:
        problems.append(f"files left beside the databases: {leftovers}")
    if problems:
        raise Failure("saved files differ from the expected bytes:\n  " + "\n  ".join(problems))


def first_difference(saved, expected):
    saved_lines = saved.split(b"\n")
    expected_lines = expected.split(b"\n")
    for n, (s, e) in enumerate(zip(saved_lines, expected_lines), 1):
        if s != e:
            return f"line {n}\n    saved:    {s!r}\n    expected: {e!r}"
    return f"{len(saved_lines)} lines saved, {len(expected_lines)} expected"


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    binary, tarnwick_db, samples = argv[1], argv[2], argv[3]
    shot = argv[4] if len(argv) > 4 else None
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    if missing:
        print(f"SKIPPED: {' and '.join(missing)} not installed "
              "(scripts/install-deps.sh installs them)")
        return SKIPPED
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="tarnwick-e2e-")
    try:
        run_session(binary, tarnwick_db, samples, work, shot)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"PASS: load, edit, add to drop, save and exit gave the expected bytes "
          f"({time.monotonic() - started:.1f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
