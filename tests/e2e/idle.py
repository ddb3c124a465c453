"""What an idle process costs, watched from outside: its share of a core and how often its threads wake.

The share is the process's user and system time over the window (/proc/PID/stat), to which the kernel adds the
time of every thread that ends: work done by a thread that came and went inside the window counts. It is judged
over the whole window, and in each of its parts against a looser limit, so that work crowded into one part fails
too. A virtual machine now and then charges a sleeping process a few milliseconds for a wake-up of microseconds
(a loop of poll(500 ms) and 20 us of work measured up to 5 ms on one wake, and a 5 s window of the program once
read 1.19 %): at the program's two wake-ups a second even 5 ms on every wake (1 %) and the clock ticks' rounding
(0.4 % in 5 s) stay under the limit of a part.

Wake-ups are the times the threads were put on a CPU (/proc/PID/task/TID/schedstat), counted per thread and looked
at every SAMPLE seconds: a thread that ends keeps what was seen of it, one that starts counts from nothing, so the
count never goes below zero. Only the wake-ups of a thread that lives less than a look escape it; its time does not.
"""
import os
import time

TOTAL_LIMIT = 0.01  # share of a core over the whole window
PART_LIMIT = 0.02  # share of a core in any one part
WAKE_LIMIT = 10.0  # wake-ups a second: the blink timer wakes the program twice a second, a polling loop hundreds
SAMPLE = 0.2  # seconds between two looks at the threads


def cpu_seconds(pid):
    """User and system time of the whole process, its ended threads included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Wakes:
    """Wake-ups of a process's threads since the first look."""

    def __init__(self, pid):
        self.pid = pid
        self.base = {}  # thread id: its count when first seen (0 for a thread started since the first look)
        self.last = {}  # thread id: its count at the last look
        self.ended = 0  # wake-ups of the threads gone since the first look
        self.look(first=True)

    def counts(self):
        found = {}
        try:
            tids = os.listdir(f"/proc/{self.pid}/task")
        except OSError:  # the process has ended
            return found
        for tid in tids:
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    found[tid] = int(f.read().split()[2])
            except (OSError, IndexError, ValueError):  # the thread ended between the listing and the read
                pass
        return found

    def look(self, first=False):
        now = self.counts()
        for tid in [t for t in self.last if t not in now]:
            self.ended += self.last.pop(tid) - self.base.pop(tid)
        for tid, count in now.items():
            if tid in self.last and count < self.last[tid]:  # the id was given to a new thread between two looks
                self.ended += self.last[tid] - self.base[tid]
                self.base[tid] = 0
            self.base.setdefault(tid, count if first else 0)
            self.last[tid] = count

    def total(self):
        return self.ended + sum(self.last[t] - self.base[t] for t in self.last)


class Cost:
    def __init__(self, shares, share, per_second):
        self.shares = shares  # share of a core in each part
        self.share = share  # over the whole window
        self.per_second = per_second  # wake-ups

    def __str__(self):
        return (f"{self.share * 100:.2f} % of a core (parts {', '.join(f'{s * 100:.2f}' for s in self.shares)}), "
                f"{self.per_second:.1f} wake-ups a second")


def measure(pid, seconds, parts=3):
    """Watches the process for `seconds` in `parts` equal parts."""
    wakes = Wakes(pid)
    marks = [(time.monotonic(), cpu_seconds(pid))]
    start = marks[0][0]
    for i in range(parts):
        end = start + seconds * (i + 1) / parts
        while (left := end - time.monotonic()) > 0:
            time.sleep(min(SAMPLE, left))
            wakes.look()
        marks.append((time.monotonic(), cpu_seconds(pid)))
    shares = [(c1 - c0) / (t1 - t0) for (t0, c0), (t1, c1) in zip(marks, marks[1:])]
    elapsed = marks[-1][0] - start
    return Cost(shares, (marks[-1][1] - marks[0][1]) / elapsed, wakes.total() / elapsed)


def verdict(cost):
    """What is wrong with an idle program that costs this (every fault found), or None."""
    wrong = []
    if cost.share >= TOTAL_LIMIT:
        wrong.append(f"the idle program uses {cost.share * 100:.2f} % of a core, under {TOTAL_LIMIT * 100:g} % expected")
    busiest = max(range(len(cost.shares)), key=lambda i: cost.shares[i])
    if cost.shares[busiest] >= PART_LIMIT:
        wrong.append(f"the idle program uses {cost.shares[busiest] * 100:.2f} % of a core in part {busiest + 1} of "
                     f"{len(cost.shares)}, under {PART_LIMIT * 100:g} % expected in any part")
    if cost.per_second > WAKE_LIMIT:
        wrong.append(f"the idle program wakes {cost.per_second:.1f} times a second, at most {WAKE_LIMIT:g} expected")
    return "; ".join(wrong) or None
