% A storm of malformed arguments: each call must end in a result of the
% right form or in an error raised by pottsAnneal, and Octave must live
% through all of them (a crash fails the test by ending the process).
% Run with the module's folder, this folder, tests/octave_helpers and matlab/
% on the path; POTTS_MODULE_KIND ('oct' or 'mex') names the module meant.
expectModule();

adjMat = {2, [1 3], 2};
lambda = {1, [1 1], 1};
local = {[1; 2], [2; 1], [1; 1]};
good = {adjMat, lambda, local, [1 0.5], [5 5]};
names = {'adjMat', 'lambda', 'local', 'temp', 'burning_time'};

% Wrong in kind, shape or value; none is a valid burn-in count that would
% make the call run long.
bad = {[], {}, zeros(1, 0), zeros(0, 1), 'abc', '', true, [true false], ...
       struct(), struct('a', {1, 2}), @sin, sparse(1), sparse([1 0 2]), ...
       sparse(logical([1 0 1])), 1 + 2i, [1i 2], int8(5), uint64(2^63), ...
       single(NaN), NaN, Inf, -Inf, -1, 0, 0.5, 2.9, 1e300, -1e300, 2^31, ...
       [1 2; 3 4], ones(1, 2, 2), cell(1, 3), cell(3, 1), {1, {2}}, ...
       {[], [], []}, {'a', 'b', 'c'}, {NaN, NaN, NaN}, {Inf, -1, 0}, ...
       repmat({zeros(1, 0)}, 1, 3), {sparse(2), 1, 2}, {int32([2 3]), 1, 1}, ...
       {true, false, true}, {struct(), 1, 1}, {@sin, 1, 1}, {1 + 1i, 1, 1}, ...
       {[1; 2], [1; 2], [1; 2]}, {zeros(0, 1), [1; 1], [1; 1]}, ...
       {[NaN; 1], [1; -1], [Inf; 0]}, ones(1, 3), 1:200, {ones(1, 2, 2), 1, 1}};

% The argument sets: every bad value in place of every argument, in place
% of the second cell of each cell argument, and random mixtures.
cases = {};
for p = 1:5
  for k = 1:numel(bad)
    args = good;
    args{p} = bad{k};
    cases{end + 1} = {args, 1, sprintf('%s = bad{%d}', names{p}, k)};
  end
end
for p = 1:3
  for k = 1:numel(bad)
    args = good;
    args{p}{2} = bad{k};
    cases{end + 1} = {args, 1, sprintf('%s{2} = bad{%d}', names{p}, k)};
  end
end
rand('state', 7);
for n = 1:200
  args = good;
  what = '';
  for m = 1:randi(3)
    p = randi(5);
    k = randi(numel(bad));
    if p <= 3 && iscell(args{p}) && rand() < 0.5
      args{p}{randi(3)} = bad{k};
      what = sprintf('%s %s{.} = bad{%d}', what, names{p}, k);
    else
      args{p} = bad{k};
      what = sprintf('%s %s = bad{%d}', what, names{p}, k);
    end
  end
  cases{end + 1} = {args, randi(3) - 1, strtrim(what)};
end
% Every count of inputs with every count of outputs.
for nin = 0:7
  for nout = 0:3
    args = [good, good];
    cases{end + 1} = {args(1:nin), nout, sprintf('%d inputs, %d outputs', nin, nout)};
  end
end

warnings = warning('off', 'all');
results = 0;
errors = 0;
for n = 1:numel(cases)
  [args, nout, what] = cases{n}{:};
  out = cell(1, nout);
  try
    if nout == 0
      evalc('pottsAnneal(args{:});');
    else
      evalc('[out{1:nout}] = pottsAnneal(args{:});');
    end
    results = results + 1;
    if nout >= 1
      best = out{1};
      local_arg = args{3};
      ok = isa(best, 'double') && isreal(best) && isequal(size(best), [1 numel(args{1})]);
      for i = 1:numel(best) * ok
        ok = ok && best(i) >= 1 && best(i) <= numel(local_arg{i}) && best(i) == fix(best(i));
      end
      expect(ok, sprintf('%s: result of the wrong form', what));
    end
    if nout >= 2
      expect(isa(out{2}, 'double') && isscalar(out{2}), sprintf('%s: min_energy of the wrong form', what));
    end
  catch err
    errors = errors + 1;
    expect(strncmp(err.message, 'pottsAnneal: ', 13), ...
          sprintf('%s: an error not raised by pottsAnneal: %s', what, err.message));
  end
end
warning(warnings);

fprintf('%d argument sets: %d results, %d errors\n', numel(cases), results, errors);
expect(numel(cases) >= 300, 'a few hundred argument sets');
expect(results > 0 && errors > 0, 'both results and errors occur');
finishTests('test_pottsAnneal_storm');
