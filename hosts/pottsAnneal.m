function varargout = pottsAnneal(varargin)
%POTTSANNEAL  Low-energy labelling of a Potts random field by simulated annealing.
%   best = pottsAnneal(adjMat, lambda, local, temp, burning_time) anneals a
%   pairwise Potts model with a single-site Metropolis sampler and returns
%   the lowest-energy labelling that the chain held at the end of a stage.
%
%   [best, min_energy] = pottsAnneal(...) also returns that labelling's
%   energy, and [best, min_energy, stages] = pottsAnneal(...) the record
%   of the stages (see Result).
%
%   best = pottsAnneal(W, [], local, temp, burning_time, ...) is the
%   compact form: W a sparse num_nodes x num_nodes weight matrix (double
%   or logical; a logical W's edges weigh 1), symmetric (exactly), with a
%   zero diagonal and finite entries, and local a K x num_nodes double
%   matrix whose column i holds node i's potentials (or the cell array
%   below). It is the call on [adjMat, lambda] = pottsGraph(W) with
%   num2cell(local, 1), with the same results bit for bit, but W and local
%   are read where they lie: a fraction of the time before the first step.
%   A zero in W is no edge, and an infinite weight is refused (the cell
%   form takes one).
%
%   pottsAnneal(..., name, value, ...) sets options after the five
%   arguments (names in any case, each at most once):
%     'Seed', s            an integer 0 .. 2^32 - 1: the call draws from a
%                          generator of its own, started at s, and leaves
%                          the module's sequence where it was, so a seeded
%                          call gives the same result every time, whatever
%                          ran before it (also on a pool of workers, and
%                          on Windows). 'Seed', 1 gives what a freshly
%                          loaded module's first call gives.
%     'InitialLabels', x   a warm start: num_nodes labels, x(i) in
%                          1 .. numel(local{i}) (1 .. K beside a K x
%                          num_nodes local), a row or a column of any
%                          real numeric class. The chain starts from x (no
%                          random start is drawn), and best starts as x
%                          with min_energy its energy, so the result's
%                          energy is never above the start's.
%     'Display', 'off'     prints neither of the run's lines ('on', the
%                          default, prints them); warnings are shown still.
%                          'iter' prints besides a line as each stage ends
%                          (see Printed lines).
%     'Threads', n         runs the steps on up to n threads (0: one a core;
%                          at most 64), with exactly the moves of one
%                          thread: the same result, record and printed
%                          lines. Without it, the host's count: MATLAB's
%                          maxNumCompThreads, Octave's nproc ('overridable')
%                          (set by OMP_NUM_THREADS), within the cores the
%                          process may use. Fewer are used where more
%                          would not pay (small models, short stages,
%                          graphs that no order splits into regions with
%                          short borders, as a random graph, cores that
%                          other work keeps busy), and none for a call
%                          without steps.
%
%   The energy minimised, for a labelling x (x(i) in 1 .. numel(local{i})):
%
%     E(x) = - sum_i log(local{i}(x(i)))
%            + sum of lambda{i}(k) over the entries k of adjMat{i} with
%              j = adjMat{i}(k) > i and x(i) ~= x(j)
%
%   so each edge {i, j} costs its weight, taken from the list of its
%   lower-numbered end, when its two labels differ. At temperature T the
%   sampler draws from the distribution proportional to exp(-E(x)/T).
%
%   Arguments (num_nodes nodes, S stages):
%     adjMat        1 x num_nodes cell array; adjMat{i} is a 1 x m row of
%                   the node numbers (1 .. num_nodes) of node i's
%                   neighbours, 1 x 0 for none. Every edge must be listed
%                   at both ends. Values are truncated toward zero.
%                   A node without neighbours needs zeros(1, 0) here and
%                   in lambda, not []: [] is 0 x 0, not a row, and is
%                   rejected with the "each cell {i} ..." message of its
%                   argument (pottsGrid and pottsGraph give 1 x 0 rows).
%     lambda        1 x num_nodes cell array; lambda{i} is a 1 x m row with
%                   one coupling weight per entry of adjMat{i}. An edge
%                   should carry the same weight at both ends. Anything
%                   that is not a 1 x num_nodes cell array (for example
%                   []) sets every weight to 1, with a warning.
%     local         1 x num_nodes cell array; local{i} is a column vector
%                   of node i's local potentials, one per label. A node
%                   with a single label is accepted and keeps label 1;
%                   annealing needs two or more. Potentials are >= 0; 0
%                   all but forbids a label (a move there is accepted
%                   once in 32768).
%     temp          1 x S row vector of stage temperatures. Values below
%                   0.01 are raised to 0.01, with a warning.
%     burning_time  1 x S row vector: the number of sampler steps of each
%                   stage (truncated toward zero; 0 or less takes none).
%                   pottsSchedule makes temp and burning_time from the
%                   model and a budget of steps per node.
%   Numeric arguments may be of any real numeric class.
%
%   Result:
%     best          1 x num_nodes row of doubles, the 1-based label of every
%                   node. With no stage below the start value (an empty
%                   schedule, say) it is the random start.
%     min_energy    the energy of best; realmax when no stage ended below
%                   it (an empty schedule, say) and no start was given.
%     stages        a struct with five 1 x S rows, one entry per stage:
%                     temp     the temperature the stage ran at (after the
%                              raise of values below 0.01);
%                     steps    the steps it took (burning_time truncated
%                              toward zero, 0 for a count below 0);
%                     energy   the energy of the chain at its end;
%                     changed  how many of its steps changed a label;
%                     threads  the threads its steps ran on (1 for a
%                              stage without steps).
%                   plot(stages.energy) shows how the energy fell, and
%                   stages.changed ./ stages.steps how often moves were
%                   taken.
%
%   Printed lines:
%     minEnergy = <lowest> currEnergy = <last>
%                   only when the last stage ended above the lowest energy;
%     energy found: <lowest>
%                   always; both with four decimals. 'Display', 'off'
%                   silences them. With 'Display', 'iter', first, as each
%                   stage j of S ends:
%     stage j of S: temp = T steps = n energy = E minEnergy = m time = t s
%                   its temperature T, steps n and energy E, the lowest
%                   energy so far m (four decimals) and the seconds since
%                   the call began t (three).
%
%   The run: a random start (label 1 or 2 with equal chance), then for each
%   stage j the temperature temp(j) and burning_time(j) Metropolis steps,
%   each picking a node at random and proposing one of its other labels;
%   the chain is never restarted. The stored potentials are raised to
%   1/temp(j), so keep them within about 1e-3 .. 1e3: at T = 0.01 smaller
%   ones underflow to 0 and larger ones overflow (scale each node's column
%   by its largest entry, as pottsGaussianLocal does).
%
%   Random numbers: without 'Seed', a generator that is never seeded;
%   each call continues its sequence, so repeated calls differ. On Linux
%   and macOS it belongs to the loaded module: after "clear pottsAnneal"
%   (or in a new session) the sequence starts again from the beginning,
%   and the same calls give the same results. On Windows it is the C
%   run-time's rand(), whose state the module does not own: there "clear"
%   does not restart it. Worker processes forked from one session (a
%   pool) all start from the same state: give each call its own 'Seed'.
%   The generator is the C run-time's recurrence, with one cycle of 2^32
%   values; a step takes 3 of them (4 from 32768 nodes on), so a run of
%   more than about 10^9 steps repeats its draws, and the streams of
%   nearby seeds may overlap.
%
%   Ctrl-C stops a long call within a fraction of a second: the
%   module asks every 65536 steps and releases what it built. In Octave the
%   call then ends as an interrupted command does (back at the prompt, no
%   error); in MATLAB with the error "interrupted by the user"
%   (pottsAnneal:interrupted). The random sequence is not rewound: the next
%   call continues after the values of the steps the interrupted one took.
%
%   In Octave there are two modules, pottsAnneal.oct (over Octave's own
%   values, with a much smaller cost per call) and pottsAnneal.mex; they
%   behave alike, and Octave calls the .oct when both are in one folder.
%
%   Warnings:
%     lambda must be a cell array in size: 1x(num_nodes)
%     uniform potentials are taken as a default.
%     temperature must be >= 0.01 for numeric stability. updated
%     temperature to 0.01 instead of the given one
%
%   Errors (the call ends; nothing is returned). On the form of the call
%   and of the arguments, tested in the order
%   adjMat, local, lambda, temp, burning_time, then the options:
%     Incorrect number of inputs.
%     Too many output arguments.
%     adjMat must be 1x(num_nodes) cell array
%     each cell {i} in adjMat must be a row vector 1x(num_of_i_neighb)
%     local must be a cell array in size 1x(num_nodes), each cell {i} is
%       a column vector in length (num_values(i))
%     each cell {i} in the local cell-array must be a column vector
%       (num_values(i))x1
%     each cell {i} in lambda must be a row vector: 1x(num_neighbours(i))
%     temp must be a row vector: 1x(schedule length)
%     burning_time must be a row vector: 1x(schedule length)
%   ({i} and the other bracketed words are part of the text.) On values,
%   with the 1-based position filled in:
%     <argument> must be a real, full numeric array (double, single or an
%       integer class)
%     <argument> is too large: a dimension exceeds 2147483647
%     adjMat{i}(k) must be a node number in 1..num_nodes
%     local{i} must hold at least one potential
%     local{i}(v) must be a potential >= 0, not NaN or negative
%     lambda{i}(k) must be a weight, not NaN
%     temp(j) must be a temperature, not NaN or +Inf
%     burning_time(j) must be a step count in -2147483648..2147483647, not
%       NaN
%   On the options (argument n is the input's position in the call; six
%   inputs, or more whose sixth is not text, are "Incorrect number of
%   inputs."):
%     argument n must be an option name, a character vector: 'Seed',
%       'InitialLabels', 'Display' or 'Threads'
%     argument n is a string or an object: give option names and values
%       as character vectors, in single quotes ('off', not "off")
%     unknown option '<name>': the options are 'Seed', 'InitialLabels',
%       'Display' and 'Threads'
%     option '<name>' is given more than once
%     option '<name>' has no value after it
%     Seed must be a whole number in 0..4294967295, given as a real
%       numeric scalar
%     Display must be 'on', 'off' or 'iter'
%     Threads must be a whole number >= 0 (0: one a core), given as a real
%       numeric scalar
%     InitialLabels must be a real, full numeric array (double, single or
%       an integer class)
%     InitialLabels must be a vector of num_nodes labels, one per node (a
%       row or a column)
%     InitialLabels(i) must be a whole number, not NaN, Inf or a fraction
%     InitialLabels(i) must be a label in 1..num_values(i)
%   In the compact form (a sparse first argument), tested in the order W,
%   local, lambda, then as above:
%     W must be a square sparse matrix, num_nodes x num_nodes, not r x c
%     W must be a real sparse matrix of doubles or logicals, not complex
%     W(i,j) must be a finite weight, not NaN or Inf
%     W(i,i) must be 0: the diagonal of W must be zero (a node cannot be
%       its own neighbour)
%     W must be symmetric: W(i,j) is a but W(j,i) is b
%     local must be a num_values x num_nodes matrix beside a sparse W, one
%       column per node of W (n), not r x c
%     local must be a real, full double matrix (num_values x num_nodes) or
%       a 1x(num_nodes) cell array beside a sparse W
%     local must hold at least one potential per node: it is 0 x n
%     local(v,i) must be a potential >= 0, not NaN or negative
%     lambda must be [] beside a sparse W, whose entries are the weights
%   And "out of memory" when the model does not fit; in MATLAB,
%   "interrupted by the user" after Ctrl-C.
%
%   Example: denoise a two-label image on its 4-neighbour grid.
%     clean = kron([0 1; 1 0], ones(50));
%     noisy = clean + 0.4 * randn(size(clean));
%     [adjMat, lambda] = pottsGrid(size(noisy), 4, 1.5);
%     local = pottsGaussianLocal(noisy, [0 1], 0.4);
%     [temp, burning_time] = pottsSchedule(adjMat, lambda, local, 150);
%     best = pottsAnneal(adjMat, lambda, local, temp, burning_time);
%     labels = reshape(best, size(noisy));
%     E = pottsEnergy(adjMat, lambda, local, best);
%   and a repeatable, silent run from that result, colder, with its record:
%     [best2, E2, stages] = pottsAnneal(adjMat, lambda, local, [0.3 0.1], ...
%         [20000 20000], 'InitialLabels', best, 'Seed', 7, 'Display', 'off');
%     plot(stages.energy)
%
%   See also pottsGrid, pottsGraph, pottsGaussianLocal, pottsEnergy,
%   pottsSchedule.
%
%   pottsAnneal 0.5.0

% This file carries the help text. Beside the compiled module (in the same
% folder) the module takes precedence and this body never runs; it runs
% only when the module is missing from that folder.
error('pottsAnneal:notBuilt', ...
      ['pottsAnneal: the compiled module is not on the path. Build it ' ...
       '(bash tools/demo.sh, or build.m) and add its folder to the path.']);
end
