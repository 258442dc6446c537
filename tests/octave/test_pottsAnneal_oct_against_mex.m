% The .oct module against the .mex, in one Octave process: every class and
% shape of value that Octave has, at every place where the gateway reads an
% argument (in the cell form, and as local and lambda beside a sparse W),
% gives the same result, printed text and warning, or the same error, from
% both; so do the counts of inputs and outputs, and the
% numeric classes on a problem whose result depends on every value read.
% Errors and warnings are also displayed alike (checked in child processes).
% Run with mex_dir and oct_dir set to the two modules' folders, and this
% folder, tests/octave_helpers and matlab/ on the path.
[~, ~, ext] = fileparts(which('pottsAnneal'));
expect(isempty(ext) || strcmp(ext, '.m'), 'no module on the path before the test');

% Every kind of value the adapter meets.
values = {
  'logical', true;  'logical row', [true false];  'bool 1x3', true(1, 3);
  'char', 'a';  'char row', 'ab';  'empty char', '';
  'cell', {2};  'empty cell', {};  'cell 1x3', cell(1, 3);  'nested cell', {{2}};
  'struct', struct();  'struct array', struct('a', {1, 2});
  'sparse', sparse(2);  'sparse row', sparse([1 3]);  'sparse logical', sparse(true);
  'sparse empty', sparse(1, 0);
  'complex', 1 + 2i;  'complex with zero imaginary part', complex(2, 0);
  'single', single(2);  'single row', single([1 3]);  'single column', single([1; 2]);
  'int8', int8(2);  'uint8 row', uint8([1 3]);  'int16 column', int16([1; 2]);
  'uint16', uint16(2);  'int32 row', int32([1 3]);  'uint32 column', uint32([2; 1]);
  'int64', int64(2);  'uint64 row', uint64([1 3]);  'int8 negative', int8(-5);
  'empty []', [];  'zeros 1x0', zeros(1, 0);  'zeros 0x1', zeros(0, 1);  'zeros 0x0', zeros(0, 0);
  'single 1x0', single(zeros(1, 0));  'int32 0x1', int32(zeros(0, 1));
  'N-d 1x1x2', ones(1, 1, 2);  'N-d 1x0x2', zeros(1, 0, 2);  'N-d cell 1x1x3', cell(1, 1, 3);
  'matrix 2x2', [1 2; 3 4];  'column 2x1', [1; 2];  'row 1x3', [2 1 2];
  'range 1:3', 1:3;  'range 3:-1:1', 3:-1:1;  'range 2:2', 2:2;  'empty range 1:0', 1:0;
  'range 0.5:1:2.5', 0.5:1:2.5;  'lazy index find', find([0 1 0 1]);
  'diagonal eye(1)', eye(1);  'diagonal eye(2)', eye(2);  'permutation', eye(2)([2 1], :);
  'int range', int32(1):int32(3);  'single range', single(1):single(3);
  'function handle', @sin;  'anonymous function', @(x) x + 1;
  'NaN', NaN;  'Inf', Inf;  '-Inf', -Inf;  'zero', 0;  'negative', -1;
  'fraction', 2.9;  'large', 1e300;  '2^31', 2^31;
  'containers.Map', containers.Map();
  'single complex', single(1 + 2i);  'complex row', [1 2] + 1i;  'sparse complex', sparse(1i);
  'int8 2x2', int8([1 2; 3 4]);  'int16 N-d', int16(ones(1, 1, 2));  'uint8 saturated', uint8(300);
  'bool sparse row', sparse([true false]);  'empty struct', struct([]);  'struct 1x3', repmat(struct(), 1, 3);
  'char column', ['a'; 'b'];  'cell N-d 1x3x1x2', cell(1, 3, 1, 2);  'single NaN', single(NaN);
};

adjMat = {2, [1 3], 2};
lambda = {1, [1 1], 1};
local = {[1; 2], [2; 1], [1; 1]};
good = {adjMat, lambda, local, [1 0.5], [5 5]};

% The places: an argument, or its second cell.
places = {};
names = {'adjMat', 'lambda', 'local', 'temp', 'burning_time'};
for p = 1:5
  places(end + 1, :) = {names{p}, p, 0};
  if p <= 3
    places(end + 1, :) = {[names{p} '{2}'], p, 2};
  end
end

cases = {};
for q = 1:rows(places)
  for v = 1:rows(values)
    args = good;
    if places{q, 3} == 0
      args{places{q, 2}} = values{v, 2};
    else
      args{places{q, 2}}{places{q, 3}} = values{v, 2};
    end
    cases(end + 1, :) = {sprintf('%s = %s', places{q, 1}, values{v, 1}), args, 1};
  end
end
% The compact form: every value as local and as lambda beside a sparse W,
% and W in its kinds.
W = sparse([2 1 3 2], [1 2 2 3], [1 1 0.5 0.5], 3, 3);
compact = {W, [], [1 2 1; 2 1 1], [1 0.5], [5 5]};
for v = 1:rows(values)
  for p = [2 3]
    args = compact;
    args{p} = values{v, 2};
    cases(end + 1, :) = {sprintf('beside a sparse W, %s = %s', names{p}, values{v, 1}), args, 1};
  end
end
kinds = {'logical W', logical(W);  'W with a diagonal entry', W + speye(3);  'complex W', 1i * W;
         'asymmetric W', W + sparse(1, 3, 2, 3, 3);  'W with NaN', W + sparse(2, 1, NaN, 3, 3);  'W 3 x 4', sparse(3, 4);
         'empty W', sparse(0, 0)};
for k = 1:rows(kinds)
  cases(end + 1, :) = {['compact, ' kinds{k, 1}], [kinds(k, 2), compact(2:end)], 3};
end
cases(end + 1, :) = {'compact, local as cells', {W, [], local, [1 0.5], [5 5]}, 3};
cases(end + 1, :) = {'compact, no nodes', {sparse(0, 0), [], zeros(2, 0), 1, 0}, 3};

% The options: a value where a name is read, and as each option's value.
for v = 1:rows(values)
  cases(end + 1, :) = {sprintf('option name = %s', values{v, 1}), [good, values(v, 2), {1}], 1};
  for option = {'Seed', 'InitialLabels', 'Display'}
    cases(end + 1, :) = {sprintf('%s = %s', option{1}, values{v, 1}), [good, option, values(v, 2)], 3};
  end
end
% The counts.
for nin = 0:7
  for nout = 0:4
    args = [good, good];
    cases(end + 1, :) = {sprintf('%d inputs, %d outputs', nin, nout), args(1:nin), nout};
  end
end
% Numeric classes on the ring, whose result depends on every value read.
[ring_adj, ring_lambda, ring_local, ring_temp, ring_burn] = ringProblem();
classes = {'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'};
for c = 1:numel(classes)
  to = @(x) cast(x, classes{c});
  cases(end + 1, :) = {['ring, adjMat, temp and burning_time as ' classes{c}], ...
                       {cellfun(to, ring_adj, 'UniformOutput', false), ring_lambda, ring_local, ...
                        to(ring_temp), to(ring_burn)}, 2};
  cases(end + 1, :) = {['ring, lambda and local as ' classes{c}], ...
                       {ring_adj, cellfun(to, ring_lambda, 'UniformOutput', false), ...
                        cellfun(@(x) to(4 * x), ring_local, 'UniformOutput', false), ring_temp, ring_burn}, 2};
end
cases(end + 1, :) = {'ring as ranges', {ring_adj, ring_lambda, ring_local, 3:-1.5:1.5, 6:6:12}, 2};
cases(end + 1, :) = {'ring, two stages printed', {ring_adj, ring_lambda, ring_local, [0.1 100], [200 30]}, 0};
cases(end + 1, :) = {'warning then error', {adjMat, [], local, [1; 2], 5}, 1};

differences = 0;
failures = 0;
for k = 1:rows(cases)
  [what, args, nout] = cases{k, :};
  % From one line, so that the "called from" lines of a warning are the same.
  [from_mex, from_oct] = deal(callOutcome(mex_dir, args, nout), callOutcome(oct_dir, args, nout));
  same = isequal(from_oct, from_mex);
  % isequal does not look at classes: the outputs must have the same too.
  for n = 1:numel(from_mex.outputs) * same
    same = strcmp(class(from_oct.outputs{n}), class(from_mex.outputs{n}));
  end
  expect(same, '%s: the .oct gives %s, the .mex %s', what, describeOutcome(from_oct), describeOutcome(from_mex));
  differences = differences + ~same;
  failures = failures + ~isempty(from_mex.message);
end
fprintf('%d calls compared: %d ended in an error, %d differ\n', rows(cases), failures, differences);
expect(failures > 100 && failures < rows(cases), 'both errors and results among the calls');

% The texts as Octave displays them, errors not caught: a message with a
% final newline shows no "called from" lines, one without shows them; a
% warning with a final newline shows none either.
octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
if ~exist(octave, 'file')
  octave = 'octave-cli';
end
displayed = {
  'error with a final newline', 'pottsAnneal({2, [1 3], 2}, {1, 1, 1}, {[1;2], [2;1], [1;1]}, 1, 5)', ...
      'error: pottsAnneal: each cell {i} in lambda'
  'error without one', 'pottsAnneal({2, [1 3], 2}, {1, [1 1], 1}, {[1;2], [2 1], [1;1]}, 1, 5)', ...
      'error: pottsAnneal: each cell {i} in the local'
  'warning with a final newline', 'pottsAnneal({2, [1 3], 2}, {1, [1 1], 1}, {[1;2], [2;1], [1;1]}, 0.001, 5)', ...
      'warning: temperature must be'
  'warning without one', 'pottsAnneal({2, [1 3], 2}, [], {[1;2], [2;1], [1;1]}, 1, 5)', ...
      'warning: lambda must be'
};
helper_dir = tempname();
mkdir(helper_dir);
fid = fopen(fullfile(helper_dir, 'callFromFunction.m'), 'w');
fprintf(fid, 'function callFromFunction(code)\n  eval(code);\nend\n');
fclose(fid);
for k = 1:rows(displayed)
  shown = {};
  for folder = {mex_dir, oct_dir}
    code = strrep(displayed{k, 2}, '''', '''''');
    command = sprintf('"%s" -qf --no-window-system --path "%s" --path "%s" --eval "callFromFunction(''%s'')" 2>&1', ...
                      octave, folder{1}, helper_dir, code);
    [~, text] = system(command);
    shown{end + 1} = regexprep(text, 'error: ignoring const execution_exception& while preparing to exit\n?', '');
  end
  expect(strcmp(shown{1}, shown{2}), '%s: displayed by the .oct as\n%s\nby the .mex as\n%s', ...
         displayed{k, 1}, shown{2}, shown{1});
  expect(~isempty(strfind(shown{2}, displayed{k, 3})), '%s: the .oct shows "%s"', displayed{k, 1}, shown{2});
end
confirm_recursive_rmdir(false);
rmdir(helper_dir, 's');

finishTests('test_pottsAnneal_oct_against_mex');
