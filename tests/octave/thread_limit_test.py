#!/usr/bin/env python3
"""Calls on threads in an Octave whose address space is nearly used up, as
under `ulimit -v`: the system then refuses some threads' starts (each
takes a stack of its own) or some of the call's memory.

    thread_limit_test.py OCTAVE_CLI MODULE_DIR KIND REPO_ROOT

KIND ('oct' or 'mex') is the module that MODULE_DIR must lead to. The script
starts octave-cli reading commands from a pipe, builds a 128 x 128 grid,
takes the result of one thread ('Seed', 1, two stages of 2^21 steps), and
then, for a range of room left above the process's present size (set with
prlimit on the running process), calls with 'Threads', 64. Checks that every
such call ends, with the result of one thread or with Octave's out-of-memory
error; that the room lets at least one of them through with threads asked
for; and that with the limit lifted the next call works and gives the same
result, and that the calls on threads left the address space no larger than
the C library's cache of threads' stacks makes it (a thread that allocates
takes 64 MB of it for the process's life). Prints one line per room, one
line per failed check, and exits with 1 on any.
"""
import os
import re
import resource
import sys

from octave_pipe import check, run_script, verdict

START_TIMEOUT = 60.0
CALL_TIMEOUT = 120.0
# Room above the present address space, in MB: from none for a single
# thread's stack (8 MB by default) to room for all of them.
ROOMS_MB = [1, 4, 12, 20, 28, 44, 76, 140, 268, 524, 1036]

ADDRESS_SPACE_GROWTH_MB = 56

CALL = ("[b, e] = pottsAnneal(adjMat, lambda, local, [1.5 0.5], [2^21 2^21], "
        "'Seed', 1, 'Display', 'off', 'Threads', %s);")

def run(octave, module_dir, kind, root):
    setup = "PS1(''); PS2('');"
    for folder in (module_dir, os.path.join(root, "matlab")):
        setup += " addpath('%s');" % folder
    setup += " [~, ~, ext] = fileparts(which('pottsAnneal')); printf('MODULE %s\\n', ext);"
    lines = octave.ask(setup, "READY", START_TIMEOUT)
    # The first prompt comes before PS1 is cleared.
    check(lines is not None and any(line.endswith("MODULE ." + kind) for line in lines),
          "pottsAnneal does not resolve to the %s module: %r" % (kind, lines))
    if lines is None:
        return 1
    lines = octave.ask("[adjMat, lambda] = pottsGrid([128 128], 4, 1); rand('seed', 3); "
                       "local = num2cell(0.05 + 0.95 * rand(2, 128^2), 1); " + CALL % "1" +
                       " one = b; one_e = e;", "BUILT", START_TIMEOUT)
    check(lines is not None and not lines, "the model or the call on one thread failed: %r" % lines)
    if lines is None:
        return 1

    size_before = octave.address_space_bytes()
    passed_with_limit = 0
    for room in ROOMS_MB:
        octave.limit_address_space(octave.address_space_bytes() + room * 1024 * 1024)
        lines = octave.ask("try, " + CALL % "64" + " printf('SAME %d\\n', isequal(b, one) && e == one_e); "
                           "catch err, printf('ERROR %s\\n', err.message); end; clear b e;",
                           "DONE", CALL_TIMEOUT)
        octave.limit_address_space(resource.RLIM_INFINITY)
        check(lines is not None, "room %d MB: the call did not end within %.0f s" % (room, CALL_TIMEOUT))
        if lines is None:
            return 1
        outcome = " ".join(lines)
        print("room %4d MB above the process: %s" % (room, outcome), flush=True)
        same = "SAME 1" in outcome
        out_of_memory = re.search(r"ERROR .*(out of memory|memory exhausted)", outcome) is not None
        check(same or out_of_memory, "room %d MB: neither the result of one thread nor out of memory: %r"
              % (room, outcome))
        passed_with_limit += 1 if same else 0
    check(passed_with_limit > 0, "no call under a limit gave a result")

    lines = octave.ask(CALL % "64" + " printf('AFTER %d\\n', isequal(b, one) && e == one_e);", "END",
                       CALL_TIMEOUT)
    check(lines is not None and "AFTER 1" in lines, "the call with the limit lifted: %r" % lines)
    # A worker that allocated or freed would have taken an arena of the C
    # library's, 64 MB of address space kept after the call; what may stay
    # is the library's cache of threads' stacks (at most 40 MB).
    growth = (octave.address_space_bytes() - size_before) / 2.0**20
    print("address space after the calls on threads: %+.1f MB" % growth, flush=True)
    check(growth <= ADDRESS_SPACE_GROWTH_MB,
          "the calls on threads left %.1f MB more address space, more than %d MB" % (growth, ADDRESS_SPACE_GROWTH_MB))

    return verdict("thread_limit_test (%s)" % kind)


if __name__ == "__main__":
    sys.exit(run_script(__doc__, run))
