function varargout = pottsAnneal(varargin)
%POTTSANNEAL  Low-energy labelling of a Potts random field by simulated annealing.
%   best = pottsAnneal(adjMat, lambda, local, temp, burning_time) anneals a
%   pairwise Potts model with a single-site Metropolis sampler and returns
%   the lowest-energy labelling that the chain held at the end of a stage.
%
%   [best, min_energy] = pottsAnneal(...) also returns that labelling's
%   energy.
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
%                   it (an empty schedule, say).
%
%   Printed lines:
%     minEnergy = <lowest> currEnergy = <last>
%                   only when the last stage ended above the lowest energy;
%     energy found: <lowest>
%                   always; both with four decimals.
%   To silence them, call the function inside evalc, which returns the
%   printed text (MATLAB and Octave; checked with Octave 7.3):
%     printed = evalc('best = pottsAnneal(adjMat, lambda, local, temp, burning_time);');
%     [printed, best] = evalc('pottsAnneal(adjMat, lambda, local, temp, burning_time)');
%
%   The run: a random start (label 1 or 2 with equal chance), then for each
%   stage j the temperature temp(j) and burning_time(j) Metropolis steps,
%   each picking a node at random and proposing one of its other labels;
%   the chain is never restarted. The stored potentials are raised to
%   1/temp(j), so keep them within about 1e-3 .. 1e3: at T = 0.01 smaller
%   ones underflow to 0 and larger ones overflow (scale each node's column
%   by its largest entry, as pottsGaussianLocal does).
%
%   Random numbers: a generator that is never seeded; each call continues
%   its sequence, so repeated calls differ. On Linux and macOS it belongs to
%   the loaded module: after "clear pottsAnneal" (or in a new session) the
%   sequence starts again from the beginning, and the same calls give the
%   same results. On Windows it is the C run-time's rand(), whose state
%   the module does not own: there "clear" does not restart it.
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
%   adjMat, local, lambda, temp, burning_time:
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
%
%   See also pottsGrid, pottsGraph, pottsGaussianLocal, pottsEnergy,
%   pottsSchedule.
%
%   pottsAnneal 0.2.0

% This file carries the help text. Beside the compiled module (in the same
% folder) the module takes precedence and this body never runs; it runs
% only when the module is missing from that folder.
error('pottsAnneal:notBuilt', ...
      ['pottsAnneal: the compiled module is not on the path. Build it ' ...
       '(bash tools/demo.sh, or build.m) and add its folder to the path.']);
end
