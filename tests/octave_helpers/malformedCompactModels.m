function bad = malformedCompactModels()
%MALFORMEDCOMPACTMODELS  Models in the compact form that a helper must reject.
%   Rows {W, lambda, local, argument, fragments, description}: a helper
%   that takes a model must reject each with the identifier
%   helper:argument and a message holding every text of fragments.
W = sparse([1 2 2 3], [2 1 3 2], [0.5 0.5 4 4], 3, 3);
P = [0.5 1 0.1; 0.25 0.5 1];
loc = num2cell(P, 1);
at = @(matrix, i, j, value) subsasgn(matrix, substruct('()', {i, j}), value);
bad = {
  W ~= 0,                   [], P,   'adjMat', {'real doubles', 'logical'},             'a logical W'
  W * 1i,                   [], P,   'adjMat', {'real doubles', 'complex'},             'a complex W'
  sparse(3, 4),             [], P,   'adjMat', {'square', '3 x 4'},                     'a 3 x 4 W'
  at(W, 1, 2, NaN),         [], P,   'adjMat', {'W(1,2) is NaN', 'finite'},             'a NaN weight'
  at(at(W, 3, 2, Inf), 2, 3, Inf), [], P, 'adjMat', {'W(3,2) is Inf', 'finite'},       'an infinite weight'
  at(W, 3, 3, 2),           [], P,   'adjMat', {'W(3,3) is not zero', 'diagonal'},      'a nonzero diagonal'
  at(W, 1, 2, 3),           [], P,   'adjMat', {'symmetric', 'W(2,1) is 0.5 but W(1,2) is 3'}, 'an asymmetric W'
  at(W, 3, 1, 1),           [], P,   'adjMat', {'symmetric', 'W(3,1) is 1 but W(1,3) is 0'},   'an entry without its mirror'
  W, {},                        P,   'lambda', {'lambda must be []', '0 x 0 cell'},     'lambda {}'
  W, {0.5, [0.5 4], 4},         P,   'lambda', {'lambda must be []', '1 x 3 cell'},     'lambda as cells'
  W, 1,                         P,   'lambda', {'lambda must be []'},                   'lambda 1'
  W, zeros(1, 0),               P,   'lambda', {'lambda must be []', '1 x 0 double'},   'lambda 1 x 0'
  W, [], P(:, 1:2),                  'local', {'P must be', 'K x 3', '2 x 2 double'},   'P a column short'
  W, [], P.',                        'local', {'P must be', '3 x 2 double'},            'P transposed'
  W, [], zeros(0, 3),                'local', {'P must be', '0 x 3 double'},            'P without rows'
  W, [], single(P),                  'local', {'P must be', 'single'},                  'single P'
  W, [], sparse(P),                  'local', {'P must be', 'sparse'},                  'sparse P'
  W, [], P * 1i,                     'local', {'P must be', 'complex'},                 'complex P'
  W, [], P > 0,                      'local', {'P must be', 'logical'},                 'logical P'
  W, [], cat(3, P, P),               'local', {'P must be', '2 x 3 x 2'},               'P in three dimensions'
  W, [], 'abc',                      'local', {'P must be', 'char'},                    'P as text'
  W, [], at(P, 2, 3, -0.5),          'local', {'P(2,3)', '>= 0'},                       'a negative potential'
  W, [], at(P, 1, 2, NaN),           'local', {'P(1,2)', 'NaN'},                        'a NaN potential'
  W, [], loc(1:2),                   'local', {'local must be a cell array in size 1x(num_nodes)'}, 'local cells, one short'
  W, [], {[0.5 0.25], loc{2:3}},     'local', {'in the local cell-array must be a column vector'},  'local cells, a row'
  W, [], {loc{1}, [1; -1], loc{3}},  'local', {'local{2}(2)', '>= 0'},                  'local cells, a negative potential'
};
end
