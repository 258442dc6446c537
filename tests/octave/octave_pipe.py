"""octave-cli driven through pipes, as a user at an interactive prompt:
the Ctrl-C and thread-limit tests send it commands and read its lines."""
import os
import queue
import re
import resource
import subprocess
import sys
import threading
import time


class Octave:
    """octave-cli with its standard input and output on pipes."""

    def __init__(self, octave_cli):
        self.process = subprocess.Popen(
            [octave_cli, "--no-gui", "--quiet", "--interactive", "--no-history",
             "--no-init-file", "--no-line-editing", "--no-window-system"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            bufsize=0)
        self.lines = queue.Queue()
        self.transcript = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            chunk = self.process.stdout.read1(65536) if hasattr(self.process.stdout, "read1") \
                else os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self.lines.put((time.monotonic(), line.decode("utf-8", "replace")))
        self.lines.put((time.monotonic(), None))

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()

    def wait_for(self, pattern, timeout):
        """The time at which a line matching `pattern` arrived, and the lines
        before it; None for the time when it did not come within `timeout`."""
        deadline = time.monotonic() + timeout
        before = []
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None, before
            try:
                arrived, line = self.lines.get(timeout=left)
            except queue.Empty:
                return None, before
            if line is None:
                return None, before
            self.transcript.append(line)
            if re.search(pattern, line):
                return arrived, before
            before.append(line)

    def resident_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            found = re.search(r"VmRSS:\s*(\d+)\s*kB", status.read())
        return int(found.group(1)) if found else -1

    def close(self):
        try:
            self.limit_address_space(resource.RLIM_INFINITY)
            self.send("exit")
            self.process.wait(timeout=20)
        except Exception:
            self.process.kill()

    def ask(self, command, tag, timeout):
        """Runs `command`, then prints `tag`: the lines before the tag's, or
        None when it did not come within `timeout`."""
        self.send(command + " printf('%s\\n'); fflush(stdout);" % tag)
        arrived, before = self.wait_for(re.escape(tag) + "$", timeout)
        return before if arrived is not None else None

    def address_space_bytes(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            return int(re.search(r"VmSize:\s*(\d+)\s*kB", status.read()).group(1)) * 1024

    def limit_address_space(self, limit):
        """Sets the limit of the running process's address space (ulimit -v)."""
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))


failures = []


def check(condition, message):
    """Records and prints a failed check."""
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)


def verdict(name):
    """Prints whether every check passed; the exit status."""
    if failures:
        print("%s: %d check(s) failed" % (name, len(failures)))
        return 1
    print("%s: all checks passed" % name)
    return 0


def run_script(usage, run):
    """The scripts' main: OCTAVE_CLI MODULE_DIR KIND REPO_ROOT from the
    command line, run(octave, module_dir, kind, root) on a fresh
    octave-cli, which is closed however run ends."""
    if len(sys.argv) != 5:
        print(usage)
        return 2
    octave_cli, module_dir, kind, root = sys.argv[1:]
    octave = Octave(octave_cli)
    try:
        return run(octave, module_dir, kind, root)
    finally:
        octave.close()
