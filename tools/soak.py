#!/usr/bin/env python3
"""Plays the example game with random input for a while, on a display of its own.

    tools/soak.py BINARY [--seconds N] [--runs K] [--seed S] [--shots DIR]

    cmake --preset asan && cmake --build build/asan --target pimora
    tools/soak.py build/asan/pimora --seconds 300
    tools/soak.py build/asan/pimora --seconds 300 --runs 2   # a save and a load across processes

It starts Xvfb (on a free display) and openbox, copies the game into a scratch folder and starts
it there. Until the time is up it moves the mouse and clicks, taps and holds the arrows, A and D,
presses Space, saves with F5 and loads with F9, finding the window again by its title after each
load; then it presses Escape. With --runs K the time is shared by K processes in the same folder:
each but the last saves just before Escape, and each but the first loads as soon as it is up, so
the save file is written by one process and read by the next. Screenshots taken during a load may
show the game half repainted.

It fails when the engine exits before Escape or with a status other than 0, when its standard
error holds a sanitizer's report, or when it has not ended a few seconds after Escape. Every
process it starts is stopped by its id.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TITLE = "Lantern Catch"
GAME_FILES = ("game.vds", "host.vdh", "input_codes.vdh", "keys.xml")
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error",
           "WARNING: ThreadSanitizer")
HELD_KEYS = ("Left", "Right", "a", "d")


class Failure(Exception):
    pass


def log(text):
    print(f"[soak {time.strftime('%H:%M:%S')}] {text}", flush=True)


def stop(process, grace=3.0):
    """Ends one process that this script started, by its id."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    """An Xvfb server on a free display, with openbox to give focus and stack windows."""

    def __init__(self, folder):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            piece = os.read(read, 16)
            if not piece:
                break
            number += piece
        os.close(read)
        if not number.strip():
            stop(self.server)
            raise Failure("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name, HOME=str(folder))
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        if self.manager.poll() is not None:
            self.close()
            raise Failure("openbox did not start")
        log(f"display {self.name}")

    def close(self):
        stop(self.manager)
        stop(self.server)


class Driver:
    def __init__(self, display, rng):
        self.display = display
        self.rng = rng
        self.window = None
        self.held = set()

    def xdotool(self, *arguments, check=False):
        try:
            result = subprocess.run(["xdotool", *arguments], env=self.display.env, timeout=10,
                                    capture_output=True, text=True)
        except subprocess.TimeoutExpired:
            raise Failure("xdotool " + " ".join(arguments) + " did not return")
        if check and result.returncode != 0:
            return None
        return result.stdout

    def find_window(self, game, timeout, not_this=None):
        """The game's visible window; after a load, one other than the window it replaced."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            game.check_running()
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$", check=True)
            windows = [line for line in (found or "").split() if line != not_this]
            if windows:
                self.window = windows[-1]
                self.xdotool("windowactivate", "--sync", self.window)
                return self.window
            time.sleep(0.2)
        raise Failure(f"no window titled {TITLE!r} within {timeout} s")

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    def release_all(self):
        for name in sorted(self.held):
            self.xdotool("keyup", name)
        self.held.clear()

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display.name, "-window", "root", str(path)],
                       env=self.display.env, timeout=30, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log(f"screenshot {path}")

    def load(self, game):
        """F9: the game loads its save and opens its window again, now and then with keys held."""
        if self.rng.random() < 0.5:
            self.release_all()
        old = self.window
        self.key("F9")
        # Without a save file the window stays; give a replacement time to appear.
        time.sleep(0.3)
        try:
            self.find_window(game, 3.0, not_this=old)
            game.reopened += 1
        except Failure:
            self.find_window(game, 20.0)

    def burst(self, game):
        """Keys as fast as they go, saves and loads among them, while the window may be replaced."""
        names = [self.rng.choice(("F5", "F9", "space", *HELD_KEYS))
                 for _ in range(self.rng.randint(3, 12))]
        self.xdotool("key", "--delay", str(self.rng.choice((0, 5, 20))), *names)
        game.saves += names.count("F5")
        game.loads += names.count("F9")
        if "F9" in names:
            time.sleep(1.0)
            self.find_window(game, 20.0)

    def random_step(self, game):
        choice = self.rng.random()
        if choice < 0.40:
            x, y = self.rng.randint(-30, 670), self.rng.randint(-30, 510)
            self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        elif choice < 0.55:
            self.key(self.rng.choice(HELD_KEYS))
        elif choice < 0.60:
            self.xdotool("click", "1")
        elif choice < 0.75:
            name = self.rng.choice(HELD_KEYS)
            if name in self.held:
                self.xdotool("keyup", name)
                self.held.discard(name)
            else:
                self.xdotool("keydown", name)
                self.held.add(name)
        elif choice < 0.84:
            self.key("space")
        elif choice < 0.90:
            self.key("F5")
            game.saves += 1
        elif choice < 0.93:
            self.burst(game)
        else:
            self.load(game)
            game.loads += 1
        time.sleep(self.rng.choice((0.0, 0.02, 0.05, 0.1, 0.3, 0.8)))


class Game:
    def __init__(self, binary, folder, display, number):
        self.stderr_path = folder / f"stderr-{number}.txt"
        self.stderr = open(self.stderr_path, "wb")
        env = dict(display.env, PIMORA_UNATTENDED="1")
        env.setdefault("TSAN_OPTIONS", "second_deadlock_stack=1")
        # A sound device that plays into nothing, so that the mixer runs even without a sound card.
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        # The synthesiser loads its samples on a team of OpenMP threads, and the thread sanitizer
        # cannot see that library's hand-overs; one thread keeps every report about our own code.
        env.setdefault("OMP_NUM_THREADS", "1")
        self.process = subprocess.Popen([str(binary), "game.vds"], cwd=folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.escaped = False
        self.saves = self.loads = self.reopened = 0

    def report(self):
        self.stderr.flush()
        text = self.stderr_path.read_text(errors="replace")
        for marker in REPORTS:
            if marker in text:
                return marker, text
        return None, text

    def check_running(self):
        marker, text = self.report()
        if marker:
            raise Failure(f"{marker} in the engine's standard error:\n{text[-20000:]}")
        status = self.process.poll()
        if status is not None and not self.escaped:
            raise Failure(f"the engine ended with status {status} before Escape:\n{text[-20000:]}")

    def finish(self, timeout):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            stop(self.process)
            raise Failure(f"the engine had not ended {timeout} s after Escape")
        marker, text = self.report()
        if marker:
            raise Failure(f"{marker} in the engine's standard error:\n{text[-20000:]}")
        if status != 0:
            raise Failure(f"the engine ended with status {status}:\n{text[-20000:]}")

    def close(self):
        stop(self.process)
        self.stderr.close()


def play(binary, folder, display, rng, number, seconds, first, last, shots, exit_timeout):
    game = Game(binary, folder, display, number)
    driver = Driver(display, rng)
    try:
        driver.find_window(game, 60.0)
        log(f"run {number}: window {driver.window}")
        if not first:
            driver.load(game)
            game.loads += 1
        end = time.monotonic() + seconds
        next_shot = time.monotonic() + min(20.0, seconds / 2)
        while time.monotonic() < end:
            game.check_running()
            driver.random_step(game)
            if shots and time.monotonic() >= next_shot:
                driver.screenshot(shots / f"run{number}-{int(time.time())}.png")
                next_shot = time.monotonic() + 60.0
        driver.release_all()
        driver.find_window(game, 20.0)
        if not last:
            driver.key("F5")
            game.saves += 1
            time.sleep(0.5)
        game.check_running()
        driver.key("Escape")
        game.escaped = True
        game.finish(exit_timeout)
        log(f"run {number}: clean after {seconds:.0f} s, {game.saves} saves, "
            f"{game.loads} loads ({game.reopened} opened a new window)")
    finally:
        game.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", type=Path)
    parser.add_argument("--seconds", type=float, default=300.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--shots", type=Path, default=None, help="a folder for screenshots")
    parser.add_argument("--exit-timeout", type=float, default=10.0,
                        help="how long the engine may take to end after Escape")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    options = parser.parse_args()

    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    binary = options.binary.resolve()
    log(f"seed {seed}, {options.seconds:.0f} s in {options.runs} run(s) of {binary}")
    if options.shots:
        options.shots.mkdir(parents=True, exist_ok=True)

    folder = Path(tempfile.mkdtemp(prefix="pimora-soak-"))
    for name in GAME_FILES:
        shutil.copy(ROOT / "examples" / name, folder / name)
    display = None
    try:
        display = Display(folder)
        for number in range(options.runs):
            play(binary, folder, display, rng, number, options.seconds / options.runs,
                 number == 0, number == options.runs - 1, options.shots, options.exit_timeout)
    except Failure as failure:
        log(f"FAILED (seed {seed}, files in {folder}): {failure}")
        options.keep = True
        return 1
    finally:
        if display:
            display.close()
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    log("clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
