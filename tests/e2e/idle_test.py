#!/usr/bin/env python3
"""The idle check against helper processes that idle, or work in ways a check of the program could miss."""
import subprocess
import sys
import threading
import unittest

import idle

SECONDS = 15.0  # the program's window, so that a helper is held to the same milliseconds of a core

# Each helper says "ready" when the window may begin, and keeps to its plan from there.
HELPERS = {
    # Wakes twice a second, as the program's blink timer does.
    "idle": """
print("ready", flush=True)
while True:
    time.sleep(0.5)
""",
    # Works through the middle part only; the median of the parts read 0.
    "busy in one part": """
print("ready", flush=True)
time.sleep(W / 3)
end = time.monotonic() + W / 3
while time.monotonic() < end:
    pass
while True:
    time.sleep(0.5)
""",
    # A thread that works for half a second of a core in the middle part and ends: only its process's time shows
    # it then.
    "a thread busy for a while": """
def work():
    time.sleep(W / 3)
    while time.thread_time() < 0.5:
        pass
threading.Thread(target=work).start()
print("ready", flush=True)
while True:
    time.sleep(0.5)
""",
    # A thread that woke a thousand times before the window ends in it, and short idle threads come and go; the
    # count once read -333 a second of such a thread. About two wake-ups a second, as the program's: starting a
    # thread costs Python milliseconds of a core on some machines, so their CPU time is not judged.
    "threads come and go": """
def early():
    for _ in range(1000):
        time.sleep(0.001)
    woke.set()
    time.sleep(1)
def short():
    time.sleep(0.05)
woke = threading.Event()
threading.Thread(target=early).start()
woke.wait()
print("ready", flush=True)
while True:
    threading.Thread(target=short).start()
    time.sleep(1)
    time.sleep(1)
""",
    # The same ending thread, which used to hide the main thread's 50 wake-ups a second.
    "wakes often while a thread ends": """
def early():
    for _ in range(1000):
        time.sleep(0.001)
    woke.set()
    time.sleep(1)
woke = threading.Event()
threading.Thread(target=early).start()
woke.wait()
print("ready", flush=True)
while True:
    time.sleep(0.02)
""",
    # Threads of 0.3 s that wake a hundred times a second, one after another.
    "short threads wake often": """
def short():
    for _ in range(30):
        time.sleep(0.01)
print("ready", flush=True)
while True:
    t = threading.Thread(target=short)
    t.start()
    t.join()
""",
}


def watch(code):
    """The cost of a helper over the window and the check's verdict."""
    helper = subprocess.Popen([sys.executable, "-c", f"import threading, time\nW = {SECONDS}\n{code}"],
                              stdout=subprocess.PIPE, text=True)
    try:
        if helper.stdout.readline().strip() != "ready":
            raise AssertionError(f"the helper ended with status {helper.wait()}")
        cost = idle.measure(helper.pid, SECONDS)
        return cost, idle.verdict(cost)
    finally:
        helper.kill()
        helper.wait()
        helper.stdout.close()


class IdleCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The helpers are watched side by side: the whole test takes one window.
        cls.results = {}

        def run(name):
            try:
                cls.results[name] = watch(HELPERS[name])
            except Exception as e:  # reported by the test of the helper
                cls.results[name] = e
        threads = [threading.Thread(target=run, args=(name,)) for name in HELPERS]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    def result(self, name):
        found = self.results[name]
        if isinstance(found, Exception):
            raise found
        return found

    def test_verdicts(self):
        # helper, words of the failure (None: passes)
        cases = [
            ("idle", None),
            ("busy in one part", "% of a core"),
            ("a thread busy for a while", "% of a core"),
            ("wakes often while a thread ends", "times a second"),
            ("short threads wake often", "times a second"),
        ]
        for name, words in cases:
            with self.subTest(name):
                cost, wrong = self.result(name)
                if words is None:
                    self.assertIsNone(wrong, f"{name}: {cost}")
                else:
                    self.assertIsNotNone(wrong, f"{name} passed: {cost}")
                    self.assertIn(words, wrong, f"{name}: {cost}")

    def test_wakes_counted_across_ending_threads(self):
        # The main thread's wake-up a second and a short thread's every two seconds; never below zero.
        cost, _ = self.result("threads come and go")
        self.assertGreaterEqual(cost.per_second, 1.0, str(cost))
        self.assertLess(cost.per_second, idle.WAKE_LIMIT, str(cost))
        cost, _ = self.result("wakes often while a thread ends")
        self.assertGreater(cost.per_second, 30.0, str(cost))

    def test_ended_thread_time_counted(self):
        # Half a second of a core in the window, though the thread had ended before the window's last look.
        cost, _ = self.result("a thread busy for a while")
        self.assertGreater(cost.share * SECONDS, 0.4, str(cost))


if __name__ == "__main__":
    unittest.main(verbosity=2)
