#!/usr/bin/env python3
"""How soon the lines of 'Display', 'iter' reach a user: an interactive
octave-cli reading commands from a pipe, as the tests do (tests/octave/octave_pipe.py),
runs calls of six stages of about half a second each and the script notes
when each stage's line arrives.

    display_iter_latency.py OCTAVE_CLI BUILD_DIR REPO_ROOT

for both modules (BUILD_DIR holds the .oct, BUILD_DIR/mex-only the .mex).
For each line: its lag, the time from the call's start to the line's
arrival less the seconds the line itself gives (the time since the call
began when it was printed), against the stage's length; a line that arrives
before the next stage ends has a lag below the next stage's length. Prints
one row per module: the stages' lengths and the largest lag, with `uptime`.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "octave"))
from octave_pipe import Octave  # noqa: E402

STAGES = 6
TIMEOUT = 120.0
LINE = re.compile(r"^stage (\d+) of (\d+): .* time = (\d+\.\d+) s$")


def measure(octave_cli, module_dir, kind, root):
    octave = Octave(octave_cli)
    try:
        octave.send("PS1(''); PS2(''); disp('SYNC'); fflush(stdout);")
        if octave.wait_for(r"SYNC$", TIMEOUT)[0] is None:
            return "%s: octave-cli did not start" % kind
        for folder in (module_dir, os.path.join(root, "matlab")):
            octave.send("addpath('%s');" % folder)
        octave.send("[~, ~, ext] = fileparts(which('pottsAnneal')); printf('MODULE %s\\n', ext); fflush(stdout);")
        octave.wait_for(r"^MODULE ", TIMEOUT)
        module = octave.transcript[-1]
        # Steps for half a second a stage, from a call of one stage.
        octave.send("[adjMat, lambda] = pottsGrid([300 300], 4, 1); local = num2cell(0.05 + 0.95 * rand(2, 300^2), 1); "
                    "tic; pottsAnneal(adjMat, lambda, local, 1, 2e7, 'Display', 'off'); "
                    "printf('STEPS %d\\n', round(2e7 * 0.5 / toc)); fflush(stdout);")
        if octave.wait_for(r"^STEPS ", TIMEOUT)[0] is None:
            return "%s: the calibration did not finish" % kind
        steps = int(octave.transcript[-1].split()[1])
        octave.send("disp('BEGIN'); fflush(stdout); pottsAnneal(adjMat, lambda, local, linspace(2, 0.2, %d), "
                    "repmat(%d, 1, %d), 'Display', 'iter');" % (STAGES, steps, STAGES))
        began, _ = octave.wait_for(r"^BEGIN$", TIMEOUT)
        printed, lags = [], []
        for _ in range(STAGES):
            arrived, _ = octave.wait_for(r"^stage ", TIMEOUT)
            if arrived is None:
                return "%s: a stage line did not come" % kind
            found = LINE.match(octave.transcript[-1].strip())
            printed.append(float(found.group(3)))
            lags.append(arrived - began - printed[-1])
        lengths = [b - a for a, b in zip([0.0] + printed, printed)]
        late = [j + 1 for j in range(STAGES - 1) if lags[j] >= lengths[j + 1]]
        return ("%s (%s): stages of %s s, lags %s s; largest %.3f s; lines after the next stage's end: %s"
                % (kind, module, " ".join("%.2f" % x for x in lengths), " ".join("%.3f" % x for x in lags),
                   max(lags), late or "none"))
    finally:
        octave.close()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    octave_cli, build_dir, root = sys.argv[1:]
    print("before: " + subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    for kind, folder in (("oct", build_dir), ("mex", os.path.join(build_dir, "mex-only"))):
        print(measure(octave_cli, folder, kind, root), flush=True)
    print("after:  " + subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
