% pottsGaussianLocal: shape, values against the formula, scaling, the floor,
% and the matrix form against the cell form.

img = [0.1 0.9; 0.45 0.5; -3 7];
mu = [0 0.5 1];
sigma = 0.25;
[local, potentials] = pottsGaussianLocal(img, mu, sigma, 0);
expect(iscell(local) && isequal(size(local), [1 numel(img)]), 'local must be 1 x numel(img)');
expect(all(cellfun(@(c) isequal(size(c), [3 1]) && isa(c, 'double'), local)), ...
       'every cell must be a 3 x 1 double column');
expect(isequal([local{:}], potentials), 'the matrix output must hold the cells'' values');
% Column-major: cell i is pixel img(i).
for i = 1:numel(img)
  likelihood = exp(-(img(i) - mu(:)).^2 / (2 * sigma^2));
  expected = likelihood / max(likelihood);
  expect(all(abs(local{i} - expected) <= 1e-12 * max(expected)), ...
         'pixel %d: potentials differ from the scaled Gaussian likelihood', i);
  expect(max(local{i}) == 1, 'pixel %d: the largest potential must be exactly 1', i);
end
% Far from every mean, the plain likelihood underflows; the scaled one keeps
% the nearest label at 1 and the ratios exact.
[~, far] = pottsGaussianLocal(40, [0 0.05], 1, 0);
expect(far(2) == 1 && abs(log(far(1)) - (-(40^2 - 39.95^2) / 2)) < 1e-9, ...
       'a pixel far from both means loses its potential ratio');

% The default floor is 1e-3; 0 turns it off; another value replaces it.
[~, floored] = pottsGaussianLocal(img, mu, sigma);
expect(isequal(floored, max(potentials, 1e-3)), 'the default floor must be 1e-3');
expect(any(potentials(:) < 1e-3), 'the test image must reach below the floor');
[~, floored] = pottsGaussianLocal(img, mu, sigma, 0.05);
expect(min(floored(:)) == 0.05, 'a floor of 0.05 must raise every smaller potential to 0.05');

% One deviation per label: a wider label has a lower, flatter likelihood.
deviations = [0.1 0.5];
[~, perLabel] = pottsGaussianLocal([0.3 0.7], [0 1], deviations, 0);
for i = 1:2
  x = [0.3 0.7];
  likelihood = exp(-(x(i) - [0; 1]).^2 ./ (2 * deviations(:).^2)) ./ deviations(:);
  expect(all(abs(perLabel(:, i) - likelihood / max(likelihood)) < 1e-12), ...
         'pixel %d: per-label deviations applied wrongly', i);
end

% Integer images are read as their values.
[~, fromBytes] = pottsGaussianLocal(uint8([0 128 255]), [0 128 255], 40);
[~, fromDoubles] = pottsGaussianLocal([0 128 255], [0 128 255], 40);
expect(isequal(fromBytes, fromDoubles), 'a uint8 image must give the same potentials as doubles');

% The per-pixel best label is the label of the nearest mean.
[~, best] = max(potentials, [], 1);
expect(isequal(best, [1 2 1 3 2 3]), 'the best labels must be those of the nearest means');

% An image of more pixels than pottsGaussianLocal takes at a time (2^15):
% every pixel's potentials as the formula gives them over the whole image.
large = kron([0 0.5; 1 0], ones(150, 125)) + 0.3 * randn(300, 250);
values = large(:).';
logLikelihood = -(values - mu(:)).^2 ./ (2 * [0.2; 0.3; 0.4].^2) - log([0.2; 0.3; 0.4]);
expected = max(exp(logLikelihood - max(logLikelihood, [], 1)), 1e-3);
[~, potentialsOfLarge] = pottsGaussianLocal(large, mu, [0.2 0.3 0.4]);
expect(isequal(potentialsOfLarge, expected), 'a 300 x 250 image: potentials differ from the whole image''s formula');

% The matrix form: both outputs the cell form's potentials, K x N, no cells.
matrixCases = {
  % img                  mu           sigma        floorValue
  img,                   mu,          sigma,       0
  img,                   mu,          sigma,       []
  [0.3 0.7],             [0 1],       [0.1 0.5],   0.05
  uint8([0 128 255]),    [0 128 255], 40,          []
  rand(3, 4, 2),         mu,          0.2,         1e-3
  zeros(0, 3),           mu,          sigma,       []
};
for c = 1:size(matrixCases, 1)
  [img_, mu_, sigma_, floor_] = matrixCases{c, :};
  [cells, expected] = pottsGaussianLocal(img_, mu_, sigma_, floor_);
  [P, alsoP] = pottsGaussianLocal(img_, mu_, sigma_, floor_, 'Form', 'matrix');
  expect(isa(P, 'double') && ~issparse(P) && isequal(size(P), [numel(mu_), numel(img_)]) && ...
         isequal(P, expected) && isequal(alsoP, expected) && isequal(P, reshape([cells{:}], numel(mu_), [])), ...
         'matrix form, case %d: not the cell form''s potentials as a K x N matrix', c);
end

badCalls = {
  @() pottsGaussianLocal(img, mu),                   'pottsGaussianLocal:nargin', 'two arguments'
  @() pottsGaussianLocal([1 NaN], mu, sigma),        'pottsGaussianLocal:img',    'NaN pixel'
  @() pottsGaussianLocal({1}, mu, sigma),            'pottsGaussianLocal:img',    'cell image'
  @() pottsGaussianLocal(img, 0.5, sigma),           'pottsGaussianLocal:mu',     'one label'
  @() pottsGaussianLocal(img, [0 Inf], sigma),       'pottsGaussianLocal:mu',     'infinite mean'
  @() pottsGaussianLocal(img, mu, 0),                'pottsGaussianLocal:sigma',  'zero deviation'
  @() pottsGaussianLocal(img, mu, [1 2]),            'pottsGaussianLocal:sigma',  'two deviations for three labels'
  @() pottsGaussianLocal(img, mu, sigma, 2),         'pottsGaussianLocal:floor',  'floor above 1'
  @() pottsGaussianLocal(img, mu, sigma, -1),        'pottsGaussianLocal:floor',  'negative floor'
};
for c = 1:size(badCalls, 1)
  expectError(badCalls{c, 1}, badCalls{c, 2}, badCalls{c, 3});
end
% A logical image is refused with a message that says what to pass.
try
  pottsGaussianLocal(img > 0.5, [0 1], sigma);
  expect(false, 'a logical image gave no error');
catch err
  expect(strcmp(err.identifier, 'pottsGaussianLocal:img') && ...
         ~isempty(strfind(err.message, 'not logical')) && ~isempty(strfind(err.message, 'double(img)')), ...
         'logical image: %s (%s)', err.identifier, err.message);
end

% Malformed calls and their neighbours.
badCalls = {
  @() pottsGaussianLocal(sparse([1 NaN]), mu, sigma),       'pottsGaussianLocal:img',   'sparse NaN pixel',   {'img(2) is NaN'}
  @() pottsGaussianLocal([1 Inf], mu, sigma),               'pottsGaussianLocal:img',   'infinite pixel',     {'img(2) is Inf'}
  @() pottsGaussianLocal([1 2i], mu, sigma),                'pottsGaussianLocal:img',   'complex image',      {'img', 'complex'}
  @() pottsGaussianLocal('ab', mu, sigma),                  'pottsGaussianLocal:img',   'text image',         {'img', 'text'}
  @() pottsGaussianLocal(img, [0 1i], sigma),               'pottsGaussianLocal:mu',    'complex means',      {'mu', 'complex'}
  @() pottsGaussianLocal(img, [true false], sigma),         'pottsGaussianLocal:mu',    'logical means',      {'mu', 'logical'}
  @() pottsGaussianLocal(img, [0 1; 2 3], sigma),           'pottsGaussianLocal:mu',    'means as a matrix',  {'mu', 'vector'}
  @() pottsGaussianLocal(img, [0 NaN], sigma),              'pottsGaussianLocal:mu',    'NaN mean',           {'mu', 'finite'}
  @() pottsGaussianLocal(img, [], sigma),                   'pottsGaussianLocal:mu',    'no means',           {'mu'}
  @() pottsGaussianLocal(img, [0 1], [0.1 0.2; 0.3 0.4]),   'pottsGaussianLocal:sigma', '2 x 2 sigma',        {'sigma is 2 x 2', 'one per label (2)'}
  @() pottsGaussianLocal(img, [0 1 2 3], [0.1 0.2; 0.3 0.4]), 'pottsGaussianLocal:sigma', '2 x 2 sigma, 4 labels', {'sigma is 2 x 2'}
  @() pottsGaussianLocal(img, mu, NaN),                     'pottsGaussianLocal:sigma', 'NaN sigma',          {'sigma'}
  @() pottsGaussianLocal(img, mu, Inf),                     'pottsGaussianLocal:sigma', 'infinite sigma',     {'sigma', 'finite'}
  @() pottsGaussianLocal(img, mu, -1),                      'pottsGaussianLocal:sigma', 'negative sigma',     {'sigma', 'positive'}
  @() pottsGaussianLocal(img, mu, 1i),                      'pottsGaussianLocal:sigma', 'complex sigma',      {'sigma', 'complex'}
  @() pottsGaussianLocal(img, mu, []),                      'pottsGaussianLocal:sigma', 'no sigma',           {'sigma'}
  @() pottsGaussianLocal(img, mu, sigma, NaN),              'pottsGaussianLocal:floor', 'NaN floor',          {'floorValue'}
  @() pottsGaussianLocal(img, mu, sigma, [0.1 0.2]),        'pottsGaussianLocal:floor', 'two floors',         {'floorValue', 'one number'}
  @() pottsGaussianLocal(img, mu, sigma, true),             'pottsGaussianLocal:floor', 'logical floor',      {'floorValue', 'logical'}
  @() pottsGaussianLocal(img, mu, sigma, '0'),              'pottsGaussianLocal:floor', 'text floor',         {'floorValue', 'text'}
  @() pottsGaussianLocal(img, mu, sigma, 0, 1),             'pottsGaussianLocal:nargin', 'five arguments',    {'three or four'}
  @() outputsOf(@pottsGaussianLocal, 3, img, mu, sigma),    'pottsGaussianLocal:nargout', 'three outputs',    {'at most 2'}
};
expectErrors(badCalls);
volume = rand(3, 4, 2);
sameCalls = {
  @() pottsGaussianLocal(sparse(img), mu, sigma),        @() pottsGaussianLocal(img, mu, sigma),         'sparse image'
  @() pottsGaussianLocal(img, mu, sigma, []),            @() pottsGaussianLocal(img, mu, sigma),         'floorValue [] is the default'
  @() pottsGaussianLocal(volume, mu, sigma),             @() pottsGaussianLocal(volume(:).', mu, sigma), 'a volume, pixel by pixel'
  @() pottsGaussianLocal(int16([-3 0 7]), mu, sigma),    @() pottsGaussianLocal([-3 0 7], mu, sigma),    'int16 image'
  @() pottsGaussianLocal(img, int8([0 1]), int8(1)),     @() pottsGaussianLocal(img, [0 1], 1),          'integer means and sigma'
  @() pottsGaussianLocal(img, mu.', [0.2; 0.3; 0.4]),    @() pottsGaussianLocal(img, mu, [0.2 0.3 0.4]), 'column means and sigmas'
  @() pottsGaussianLocal(zeros(0, 3), mu, sigma),        @() cell(1, 0),                                 'empty image: no nodes'
  @() pottsGaussianLocal(0.5, mu, sigma),                @() {[exp(-2); 1; exp(-2)]},                    'one pixel'
  @() pottsGaussianLocal(img, mu, sigma, 'Form', 'matrix'), @() pottsGaussianLocal(img, mu, sigma, [], 'Form', 'matrix'), 'Form after sigma'
};
expectSame(sameCalls);
expectErrors({
  @() pottsGaussianLocal(img, mu, sigma, 0, 'Cool', 1),  'pottsGaussianLocal:option', 'an unknown option',        {'option 1', 'Form'}
  @() pottsGaussianLocal(img, mu, 'Form', 'matrix'),     'pottsGaussianLocal:sigma',  'Form in the place of sigma', {'sigma', 'text'}
  @() pottsGaussianLocal(img, mu, sigma, 2, 'Form', 'matrix'), 'pottsGaussianLocal:floor', 'matrix, floor above 1', {'floorValue'}
});
checkFormOption('pottsGaussianLocal', @(varargin) pottsGaussianLocal(img, mu, sigma, [], varargin{:}), ...
                {'cell', 'matrix'});

finishTests('pottsGaussianLocal');
