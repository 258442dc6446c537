#!/usr/bin/env python3
"""Ctrl-C during a long pottsAnneal call, in an interactive octave-cli driven
through a pipe, as a user at the prompt would meet it.

    interrupt_test.py OCTAVE_CLI MODULE_DIR KIND REPO_ROOT

KIND ('oct' or 'mex') is the module that MODULE_DIR must lead to. The script
starts octave-cli reading commands from a pipe, starts a call that would run
for minutes, sends SIGINT to Octave a second into it and then a command that
prints a marker. Checks, for several interrupted calls on one thread in a
row, and for one on four threads and one without 'Threads':
  - the marker arrives within a second of the signal (the call ended and
    Octave is back at its prompt), and the rest of the interrupted command
    line was skipped, with no error printed;
  - the resident set does not grow over the interrupted calls on one
    thread (everything a call built was released);
then that signals Octave handles other than SIGINT (a child started with
system(..., 'async') ending, a SIGCHLD) leave a call running to its end, with
its result assigned and the rest of the command line run; that SIGINT during
a schedule of many stages without steps on a 10^6-node grid (every stage end
re-tempers and evaluates the whole model) brings the prompt back within a
second (for the .mex, a second more than a whole call's overhead, the
conversion and release of Octave's copies of the arguments), and so does
SIGINT during a call on that grid that asks for 64 threads while Octave may
use two cores; and that a
normal call works and gives the recorded result. Prints one line per
interrupted call with the time from the signal to the marker, one line per
failed check, and exits with 1 on any.
"""
import os
import re
import signal
import sys
import time

from octave_pipe import check, run_script, verdict

REPEATS = 8
MARKER_DEADLINE = 1.0       # seconds from SIGINT to the marker
MARKER_TIMEOUT = 60.0       # seconds to wait for a marker at all
CALL_RUNNING_BEFORE_SIGNAL = 1.0
# The model of the long call takes some 12 MB (the .mex's copies of the
# arguments some 40 MB more); a call that kept it would add that much each
# time, some 48 MB over the later half of the calls.
RSS_GROWTH_ALLOWED_KB = 4096
START_TIMEOUT = 60.0
# Steps of the call that other signals must not end: a few seconds of work.
OTHER_SIGNALS_STEPS = 100000000
OTHER_SIGNALS_TIMEOUT = 120.0
STAGE_INTERRUPTS = 2
# SIGINT to the marker when a call asks for 64 threads on two cores: pieces
# as long as 64 threads' took 0.5 to 1.4 s there; a few threads' take some
# 10 ms.
MANY_THREADS_DEADLINE = 0.25

def run(octave, module_dir, kind, root):
    # No prompt text before the lines that the checks read; the first
    # prompt came before this, and its line ends with the first output.
    octave.send("PS1(''); PS2(''); disp('SYNC'); fflush(stdout);")
    arrived, _ = octave.wait_for(r"SYNC$", START_TIMEOUT)
    check(arrived is not None, "octave-cli did not start")
    if arrived is None:
        return 1
    for folder in (module_dir, os.path.join(root, "matlab"), os.path.join(root, "tests", "octave")):
        octave.send("addpath('%s');" % folder)
    octave.send("[~, ~, ext] = fileparts(which('pottsAnneal')); printf('MODULE %s\\n', ext); fflush(stdout);")
    arrived, _ = octave.wait_for(r"^MODULE ", START_TIMEOUT)
    check(arrived is not None and octave.transcript[-1] == "MODULE ." + kind,
          "pottsAnneal resolves to '%s', not to the %s module" % (octave.transcript[-1:], kind))

    # A 300 x 300 grid and one stage of 2e9 steps: some ten minutes of work.
    octave.send("[adjMat, lambda] = pottsGrid([300 300], 4, 1); "
                "local = num2cell(0.05 + 0.95 * rand(2, 300^2), 1); disp('PROBLEM'); fflush(stdout);")
    arrived, _ = octave.wait_for(r"^PROBLEM$", START_TIMEOUT)
    check(arrived is not None, "the problem was not built")
    if arrived is None:
        return 1

    # On one thread, as calls without 'Threads' ran before they took the
    # host's count: one of the first calls on ten threads or so leaves the
    # process 6 to 15 MB more resident, once, and the level stays flat
    # afterwards (twenty calls in a row; the .oct's step goes with the C
    # library's mmap threshold fixed, MALLOC_MMAP_THRESHOLD_, the .mex's
    # does not), so that the comparison below would take it for a leak.
    latencies = []
    resident = []
    for k in range(1, REPEATS + 1):
        interrupted = interrupt_call(
            octave, "interrupt %d" % k, "best = pottsAnneal(adjMat, lambda, local, 1, 2e9, 'Threads', 1);",
            CALL_RUNNING_BEFORE_SIGNAL, MARKER_DEADLINE)
        if interrupted is None:
            return 1
        latency, before = interrupted
        latencies.append(latency)
        check(not any("error" in line for line in before),
              "interrupt %d: Octave printed %r" % (k, before))
        resident.append(octave.resident_kb())

    # On four threads, and without 'Threads' (the host's count): the
    # calling thread asks between pieces of steps, the workers stop with
    # it, and the call ends as one on one thread does.
    for name, option in (("on four threads", ", 'Threads', 4"), ("without Threads", "")):
        interrupted = interrupt_call(
            octave, "interrupt " + name,
            "best = pottsAnneal(adjMat, lambda, local, 1, 2e9%s);" % option,
            CALL_RUNNING_BEFORE_SIGNAL, MARKER_DEADLINE)
        if interrupted is None:
            return 1
        latency, before = interrupted
        print("SIGINT to marker, %s: %.3f s" % (name, latency), flush=True)
        check(not any("error" in line for line in before),
              "interrupt %s: Octave printed %r" % (name, before))

    # The heap's resident pages move between a few levels from call to
    # call; a call that kept what it built would raise every later value,
    # the lowest of the later half too.
    half = REPEATS // 2
    growth = min(resident[half:]) - min(resident[:half])
    print("resident set after each interrupted call (kB): %s" % resident, flush=True)
    print("resident set growth: %d kB (lowest of the last %d calls less lowest of the first %d)"
          % (growth, REPEATS - half, half), flush=True)
    check(growth <= RSS_GROWTH_ALLOWED_KB,
          "the resident set grew by %d kB over %d interrupted calls" % (growth, REPEATS))
    print("SIGINT to marker: max %.3f s, mean %.3f s over %d calls"
          % (max(latencies), sum(latencies) / len(latencies), len(latencies)), flush=True)

    if not other_signals_leave_the_call_running(octave):
        return 1
    if not stage_ends_ask_for_the_interrupt(octave, kind):
        return 1

    # The host is usable: a call now works, and after `clear` gives the
    # recorded row of a fresh module.
    octave.send("exist('best', 'var'), [a, l, c, t, b] = ringProblem(); "
                "[best, e] = pottsAnneal(a, l, c, t, b); "
                "printf('AFTER %d %.12g\\n', isequal(size(best), [1 8]), abs(pottsEnergy(a, l, c, best) - e)); "
                "clear pottsAnneal; [best, e] = pottsAnneal(a, l, c, t, b); "
                "printf('FRESH %s %.17g\\n', mat2str(best), e); fflush(stdout);")
    arrived, before = octave.wait_for(r"^FRESH ", 60.0)
    check(arrived is not None, "the call after the interrupts did not end: %r" % before)
    if arrived is not None:
        check(any(re.match(r"^ans = 0$", line) for line in before),
              "an interrupted call assigned its output: %r" % before)
        after = [line for line in before if line.startswith("AFTER ")]
        check(len(after) == 1 and re.match(r"^AFTER 1 (0|[0-9.e-]+)$", after[0]) is not None
              and float(after[0].split()[2]) < 1e-9,
              "the call after the interrupts: %r" % after)
        check(octave.transcript[-1] == "FRESH [2 2 1 1 1 1 2 1] -1.6958368660043295",
              "after clear: %r, not the recorded row" % octave.transcript[-1])

    return verdict("interrupt_test (%s)" % kind)


def interrupt_call(octave, name, call, running, deadline):
    """Starts `call`, followed on its command line by a command that must be
    skipped, sends SIGINT `running` seconds in, then a command that prints a
    marker. Checks that the marker comes within `deadline` seconds of the
    signal and that the rest of the interrupted line was skipped. Returns
    the time from the signal to the marker and the lines before the marker;
    None when the call did not start or no marker came."""
    octave.send("disp('STARTED %s'); fflush(stdout); %s disp('NOT SKIPPED %s')" % (name, call, name))
    arrived, _ = octave.wait_for(r"^STARTED %s$" % name, START_TIMEOUT)
    check(arrived is not None, "%s: the call did not start" % name)
    if arrived is None:
        return None
    time.sleep(running)
    signalled = time.monotonic()
    os.kill(octave.process.pid, signal.SIGINT)
    octave.send("disp('MARKER %s'); fflush(stdout);" % name)
    arrived, before = octave.wait_for(r"MARKER %s$" % name, MARKER_TIMEOUT)
    check(arrived is not None, "%s: no marker within %.0f s" % (name, MARKER_TIMEOUT))
    if arrived is None:
        return None
    latency = arrived - signalled
    print("%s: the marker came %.3f s after SIGINT" % (name, latency), flush=True)
    check(latency <= deadline,
          "%s: the marker came %.3f s after SIGINT, more than %.3f s" % (name, latency, deadline))
    check(not any("NOT SKIPPED" in line for line in before),
          "%s: the rest of the command line ran" % name)
    return latency, before


def other_signals_leave_the_call_running(octave):
    """A child started with system(..., 'async') ends 0.3 s into the call,
    and a SIGCHLD comes a second later: the call runs to its end."""
    octave.send("disp('OTHER'); fflush(stdout); system('sleep 0.3', false, 'async'); tic; "
                "best = pottsAnneal(adjMat, lambda, local, 1, %d); "
                "printf('SURVIVED %%d %%.2f\\n', numel(best), toc); fflush(stdout);"
                % OTHER_SIGNALS_STEPS)
    arrived, _ = octave.wait_for(r"^OTHER$", START_TIMEOUT)
    check(arrived is not None, "the call under other signals did not start")
    if arrived is None:
        return False
    time.sleep(1.3)
    os.kill(octave.process.pid, signal.SIGCHLD)
    arrived, before = octave.wait_for(r"^SURVIVED ", OTHER_SIGNALS_TIMEOUT)
    check(arrived is not None,
          "a child's end and a SIGCHLD ended the call without its result: %r" % before)
    if arrived is None:
        return False
    words = octave.transcript[-1].split()
    print("other signals: the call ran to its end, %s s" % words[2], flush=True)
    check(words[1] == str(300 * 300), "other signals: the result has %s labels" % words[1])
    check(not any("error" in line for line in before), "other signals: Octave printed %r" % before)
    return True


def stage_ends_ask_for_the_interrupt(octave, kind):
    """SIGINT during 400 stages without steps on a 1000 x 1000 grid."""
    octave.send("[adjBig, lambdaBig] = pottsGrid([1000 1000]); "
                "localBig = num2cell(0.05 + 0.95 * rand(2, 1e6), 1); "
                "tic; evalc('pottsAnneal(adjBig, lambdaBig, localBig, zeros(1, 0), zeros(1, 0));'); "
                "printf('OVERHEAD %.3f\\n', toc); fflush(stdout);")
    arrived, before = octave.wait_for(r"^OVERHEAD ", 4 * START_TIMEOUT)
    check(arrived is not None, "the 10^6-node problem was not built: %r" % before)
    if arrived is None:
        return False
    overhead = float(octave.transcript[-1].split()[1])
    deadline = MARKER_DEADLINE + (overhead if kind == "mex" else 0.0)
    print("a call without stages on the 10^6-node grid takes %.3f s" % overhead, flush=True)
    for k in range(1, STAGE_INTERRUPTS + 1):
        # Into the stages: past the intake, which the .mex's copies make long.
        if interrupt_call(octave, "stage interrupt %d" % k,
                          "best = pottsAnneal(adjBig, lambdaBig, localBig, repmat([1 2], 1, 200), "
                          "zeros(1, 400));", overhead + CALL_RUNNING_BEFORE_SIGNAL, deadline) is None:
            return False
    # Many more threads asked for than the process has cores: a question
    # to the host still comes every few milliseconds. The call's threads
    # take the affinity of Octave's main thread.
    cores = sorted(os.sched_getaffinity(octave.process.pid))
    os.sched_setaffinity(octave.process.pid, cores[:2])
    try:
        if interrupt_call(octave, "interrupt with 64 threads on 2 cores",
                          "best = pottsAnneal(adjBig, lambdaBig, localBig, 1, 2e9, 'Threads', 64);",
                          overhead + CALL_RUNNING_BEFORE_SIGNAL,
                          deadline - MARKER_DEADLINE + MANY_THREADS_DEADLINE) is None:
            return False
    finally:
        os.sched_setaffinity(octave.process.pid, cores)
    octave.send("clear adjBig lambdaBig localBig best")
    return True


if __name__ == "__main__":
    sys.exit(run_script(__doc__, run))
