#!/usr/bin/env python3
"""Many short Octave processes, each one pottsAnneal call and an exit, as a
batch harness runs them: counts the processes that do not end with status 0.

    exit_stress.py --build BUILD_DIR [--modules oct,mex,noop,none] [-n N]
                   [-j K] [--load L [--load-kind cpu|mem]] [--out DIR]
                   [--cases NAMES | --scripts DIR] [--vary-paths] [--pipes]
                   [--smoke]

Each process is `octave-cli --norc --no-history --quiet case.m`, started in a
fresh folder that is also its HOME, with core dumps on (RLIMIT_CORE raised
to its hard limit). case.m puts the module's folder on the path, builds one
small model of cases/*.m, calls pottsAnneal once through evalc (with the
case's options, if it sets any), prints what it got and ends. With --scripts DIR, case.m is instead each DIR/*.m as it
stands (a whole script that makes its own call), after the addpath line.
The modules:

  oct   BUILD_DIR, where pottsAnneal.oct is found before pottsAnneal.mex
  mex   BUILD_DIR/mex-only (the .mex alone)
  noop  a stand-in pottsAnneal.oct that does nothing (noop_module.cc, built
        here with mkoctfile): faults it shows too are Octave's own
  none  no module at all: the call fails inside evalc, Octave exits as usual

Processes of one module run K at a time, the cases in turn; the modules run
one after the other. With --load L, L busy processes compete for the CPUs
for the whole run (started and stopped here): busy loops, or with
--load-kind mem loops that also map, fill and unmap 64 MB at a time. With
--vary-paths each process folder's name has a random length, so that the
environment and the paths Octave keeps differ in size from one process to
the next; with --pipes the output is read through pipes, as a harness that
compares it reads it, not written into files.

A process that ends with any status but 0, or whose output differs from the
first output of its case and module (or, for cases/, does not end with the
case's last line), is kept in OUT/kept/: case.m, stdout, stderr, its status,
and its core if the kernel wrote one. Every other process folder is
removed. The core is looked for in the process's folder (core_pattern
"core" or "core.%p"); where core_pattern sends cores elsewhere (a pipe to a
crash handler), --core-pattern PATTERN sets it for the run and restores it
after (root only), e.g. --core-pattern core.%p.

Prints a line per module as it ends, then a table: module, processes,
faults (a signal or a non-zero status), different output, seconds; exits
with 1 when any process faulted or printed something else than the first.

--smoke: 25 processes of each of oct and mex, 4 at a time, no load: the
quick form that ctest runs (a few seconds).
"""
import argparse
import hashlib
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

PROLOGUE = r"""1;
function show(tag, value)
  if ~(isnumeric(value) || islogical(value) || ischar(value))
    printf('%s class %s\n', tag, class(value));
    return;
  end
  printf('%s %s real=%d sparse=%d size=%s\n', tag, class(value), isreal(value), ...
         issparse(value), sprintf('%d,', size(value)));
  elements = double(full(real(value)));
  for k = 1:numel(elements)
    printf('%s(%d) %s\n', tag, k, num2hex(elements(k)));
  end
end
warning('off', 'backtrace');
printf('case begins\n');
"""

EPILOGUE = r"""
if ~exist('options', 'var'), options = {}; end
lastwarn(''); lasterr(''); caught = '';
printed = evalc('best = pottsAnneal(adj, weights, local, temps, burning, options{:});', ...
                'caught = lasterr();');
printf('printed %s\n', sprintf('%02x', double(printed)));
printf('error %s\n', sprintf('%02x', double(caught)));
printf('warning %s\n', sprintf('%02x', double(lastwarn())));
if exist('best', 'var'), show('best', best); else printf('no result\n'); end
printf('case ends\n'); fflush(stdout);
clear('adj', 'weights', 'local', 'temps', 'burning', 'options');
"""


def module_dirs(build, work):
    """The folder to put on the path for each module kind."""
    dirs = {
        'oct': os.path.abspath(build),
        'mex': os.path.join(os.path.abspath(build), 'mex-only'),
        'none': os.path.join(work, 'no-module'),
    }
    os.makedirs(dirs['none'], exist_ok=True)
    return dirs


def build_noop(work, mkoctfile):
    folder = os.path.join(work, 'noop-module')
    os.makedirs(folder, exist_ok=True)
    subprocess.run([mkoctfile, '-o', os.path.join(folder, 'pottsAnneal.oct'),
                    os.path.join(HERE, 'noop_module.cc')],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL)
    return folder


def check_modules(kinds, dirs):
    expected = {'oct': 'pottsAnneal.oct', 'mex': 'pottsAnneal.mex', 'noop': 'pottsAnneal.oct'}
    for kind in kinds:
        name = expected.get(kind)
        if name and not os.path.isfile(os.path.join(dirs[kind], name)):
            sys.exit('exit_stress: no %s in %s' % (name, dirs[kind]))


def case_text(module_dir, case_file, whole_script=False):
    with open(case_file) as f:
        model = f.read()
    if whole_script:
        return "addpath('%s');\n%s" % (module_dir, model)
    return "addpath('%s');\n%s%s%s" % (module_dir, PROLOGUE, model, EPILOGUE)


def allow_cores():
    """Core dumps on for this process and so for every process it starts."""
    _, hard = resource.getrlimit(resource.RLIMIT_CORE)
    if hard != resource.RLIM_INFINITY:
        print('exit_stress: cores are limited to %d bytes' % hard, file=sys.stderr)
    resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))


def status_text(code):
    # As a shell reports it: 128 + the signal for a process a signal ended.
    return str(128 - code) if code < 0 else str(code)


# A busy loop on the CPU alone, or one that also maps, fills and unmaps
# 64 MB at a time (page faults, the allocator and the kernel's memory
# management busy as a build keeps them).
LOAD_PROGRAMS = {
    'cpu': 'while True: pass',
    'mem': 'while True:\n    b = bytearray(64 << 20)\n    b[::4096] = b"x" * (len(b) // 4096)\n    del b',
}


class Load:
    """Busy processes that compete with Octave for the CPUs."""

    def __init__(self, count, kind):
        self.procs = [subprocess.Popen(
            [sys.executable, '-c', LOAD_PROGRAMS[kind]],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(count)]

    def stop(self):
        for proc in self.procs:
            proc.kill()
        for proc in self.procs:
            proc.wait()


class CorePattern:
    PATH = '/proc/sys/kernel/core_pattern'

    def __init__(self, pattern):
        self.saved = None
        try:
            with open(self.PATH) as f:
                current = f.read().strip()
        except OSError:
            return
        if pattern:
            self.saved = current
            with open(self.PATH, 'w') as f:
                f.write(pattern)
            current = pattern
        if current.startswith('|'):
            print('exit_stress: core_pattern is a pipe (%s): cores will not be kept; '
                  'see --core-pattern' % current, file=sys.stderr)
        elif current.startswith('/'):
            print('exit_stress: cores go to %s, not to the kept folders' % current,
                  file=sys.stderr)

    def restore(self):
        if self.saved is not None:
            with open(self.PATH, 'w') as f:
                f.write(self.saved)


class Tally:
    def __init__(self):
        self.lock = threading.Lock()
        self.reference = {}   # case name -> digest of the first output
        self.faults = 0
        self.different = 0
        self.kept = []
        self.end_marker = b''  # the end of a complete output


def run_one(octave, work, kept_dir, kind, index, case_name, text, tally, vary_paths=False,
            pipes=False):
    folder = os.path.join(work, 'runs', '%s-%06d' % (kind, index))
    if vary_paths:
        folder += '-' + 'p' * random.randrange(64)
    os.makedirs(folder)
    with open(os.path.join(folder, 'case.m'), 'w') as f:
        f.write(text)
    env = dict(os.environ, HOME=folder)
    command = [octave, '--norc', '--no-history', '--quiet', 'case.m']
    if pipes:
        # Read through pipes, as a harness that compares the text does.
        done = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True)
        code, output = done.returncode, done.stdout
        for name, text in (('stdout', done.stdout), ('stderr', done.stderr)):
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(text)
    else:
        with open(os.path.join(folder, 'stdout'), 'wb') as out, \
                open(os.path.join(folder, 'stderr'), 'wb') as err:
            code = subprocess.call(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err)
        with open(os.path.join(folder, 'stdout'), 'rb') as f:
            output = f.read()
    digest = hashlib.sha256(output).hexdigest()
    reason = None
    with tally.lock:
        first = tally.reference.setdefault(case_name, digest)
        if code != 0:
            tally.faults += 1
            reason = 'status %s' % status_text(code)
        elif digest != first or not output.endswith(tally.end_marker):
            tally.different += 1
            reason = 'output differs from the first run of %s' % case_name
    if reason is None:
        shutil.rmtree(folder, ignore_errors=True)
        return
    with open(os.path.join(folder, 'status'), 'w') as f:
        f.write('%s\ncase %s\n' % (reason, case_name))
    target = os.path.join(kept_dir, os.path.basename(folder))
    shutil.move(folder, target)
    with tally.lock:
        tally.kept.append((target, reason))


def run_module(args, octave, work, kept_dir, kind, module_dir, cases):
    texts = [(name, case_text(module_dir, path, args.scripts is not None)) for name, path in cases]
    tally = Tally()
    if args.scripts is None:
        tally.end_marker = b'case ends\n'
    next_index = [0]
    index_lock = threading.Lock()

    def worker():
        while True:
            with index_lock:
                index = next_index[0]
                if index >= args.n:
                    return
                next_index[0] += 1
            name, text = texts[index % len(texts)]
            run_one(octave, work, kept_dir, kind, index, name, text, tally, args.vary_paths,
                    args.pipes)

    start = time.monotonic()
    threads = [threading.Thread(target=worker) for _ in range(args.j)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return tally, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--build', required=True, help='build folder of the modules')
    parser.add_argument('--modules', default='oct,mex,noop')
    parser.add_argument('-n', type=int, default=1000, help='processes per module')
    parser.add_argument('-j', type=int, default=8, help='processes at a time')
    parser.add_argument('--load', type=int, default=0, help='busy processes beside')
    parser.add_argument('--load-kind', choices=sorted(LOAD_PROGRAMS), default='cpu',
                        help='cpu: a busy loop; mem: also maps, fills and unmaps 64 MB at a time')
    parser.add_argument('--out', help='folder for the kept processes (default: a new one in /tmp)')
    parser.add_argument('--cases', help='comma-separated names of cases/*.m (default: all)')
    parser.add_argument('--scripts', metavar='DIR',
                        help='run the whole scripts DIR/*.m (each makes its own call) in place of cases/')
    parser.add_argument('--vary-paths', action='store_true',
                        help='a process folder name of random length (the environment and paths differ in size)')
    parser.add_argument('--pipes', action='store_true',
                        help="read each process's output through pipes (default: into files)")
    parser.add_argument('--octave', default=shutil.which('octave-cli') or 'octave-cli')
    parser.add_argument('--mkoctfile', default=shutil.which('mkoctfile') or 'mkoctfile')
    parser.add_argument('--core-pattern', help='core_pattern for the run (root), restored after')
    parser.add_argument('--smoke', action='store_true', help='25 processes of oct and mex, 4 at a time')
    args = parser.parse_args()
    if args.smoke:
        args.n, args.j, args.load, args.modules = 25, 4, 0, 'oct,mex'

    kinds = [k for k in args.modules.split(',') if k]
    for kind in kinds:
        if kind not in ('oct', 'mex', 'noop', 'none'):
            sys.exit('exit_stress: unknown module kind %s' % kind)
    case_dir = os.path.abspath(args.scripts) if args.scripts else os.path.join(HERE, 'cases')
    names = args.cases.split(',') if args.cases else sorted(
        f[:-2] for f in os.listdir(case_dir) if f.endswith('.m'))
    cases = [(name, os.path.join(case_dir, name + '.m')) for name in names]

    out = args.out or tempfile.mkdtemp(prefix='exit_stress-')
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix='work-', dir=out)
    kept_dir = os.path.join(out, 'kept')
    os.makedirs(kept_dir, exist_ok=True)
    dirs = module_dirs(args.build, work)
    if 'noop' in kinds:
        dirs['noop'] = build_noop(work, args.mkoctfile)
    check_modules(kinds, dirs)

    allow_cores()
    core_pattern = CorePattern(args.core_pattern)
    load = None
    results = []
    try:
        load = Load(args.load, args.load_kind)
        for kind in kinds:
            tally, seconds = run_module(args, args.octave, work, kept_dir, kind, dirs[kind], cases)
            results.append((kind, tally, seconds))
            print('%-5s %d processes, %d faults, %d different, %.0f s'
                  % (kind, args.n, tally.faults, tally.different, seconds), flush=True)
    finally:
        if load:
            load.stop()
        core_pattern.restore()
    shutil.rmtree(work, ignore_errors=True)

    print()
    print('cases: %s; %d at a time; %d busy processes (%s) beside'
          % (', '.join(names), args.j, args.load, args.load_kind))
    print('%-6s %10s %7s %10s %9s' % ('module', 'processes', 'faults', 'different', 'seconds'))
    bad = 0
    for kind, tally, seconds in results:
        print('%-6s %10d %7d %10d %9.0f' % (kind, args.n, tally.faults, tally.different, seconds))
        bad += tally.faults + tally.different
    for target, reason in sorted(t for _, tally, _ in results for t in tally.kept):
        print('kept %s: %s' % (target, reason))
    if bad == 0 and not os.listdir(kept_dir):
        if not args.out:
            shutil.rmtree(out, ignore_errors=True)
    else:
        print('kept processes in %s' % kept_dir)
    print('%d passed, %d failed' % (sum(args.n for _ in results) - bad, bad))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
