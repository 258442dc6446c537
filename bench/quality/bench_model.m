function model = bench_model(kind, varargin)
%BENCH_MODEL  A test model of the schedule and quality benchmarks.
%   model = bench_model('grid', side, labels, weights, seed) is a denoising
%   problem on a side x side 4-neighbour grid: a scene of `labels` grey
%   levels 0 .. 1 (blobs, quantised), Gaussian noise of one level spacing
%   (sigma 0.6 for two labels), pottsGaussianLocal's potentials. weights
%   is {'uniform', w} for one coupling w, or {'contrast', s}:
%   s * exp(-(a - b)^2 / (2 * sigma^2)) between pixel values a, b.
%
%   model = bench_model('random', n, labels, degree, scale, seed) is a
%   sparse random graph of n nodes (about n * degree / 2 edges drawn
%   uniformly), a planted labelling seen through noisy potentials, and
%   weights uniform in scale * [0.5, 1.5].
%
%   model = bench_model('glass', graph, n, labels, signs, seed) is a
%   frustrated model: on a n x n 4-neighbour grid (graph 'grid', weights
%   of magnitude 1) or a random graph of n nodes and mean degree 4.5
%   (graph 'random', magnitudes uniform in [0.5, 1.5]), weights of random
%   sign (signs 'mixed') or all negative (signs 'negative': neighbours
%   want different labels, a colouring with defects), and a weak random
%   field, each label's cost -log L uniform in [0, 2]. 2 labels on the
%   grid make a spin glass, 3 or 4 a Potts glass.
%
%   model = bench_model('demo') is the model of examples/denoise_demo.m:
%   its 400 x 600 scene of 4 grey levels, noise sigma 0.4, weight 1 on
%   the 4-neighbour grid; model.truth is the clean scene's labelling.
%
%   The fields: name, adjMat, lambda, local (as pottsAnneal takes them),
%   edges ([i j w], i < j), cost (labels x n, -log of the potentials),
%   labels.
switch kind
  case 'grid'
    [side, labels, weights, seed] = varargin{:};
    rand('state', seed);
    randn('state', seed);
    [x, y] = meshgrid(linspace(0, 1, side));
    % A smooth field of a few blobs, quantised into the labels.
    field = zeros(side);
    for b = 1:6
      c = rand(1, 2);
      field = field + (rand - 0.3) * exp(-((x - c(1)).^2 + (y - c(2)).^2) / (2 * (0.1 + 0.15 * rand)^2));
    end
    ranked = sort(field(:));
    edgesOfLevels = ranked(round((1:labels-1) / labels * numel(ranked)));
    scene = zeros(side);
    for k = 1:labels-1
      scene = scene + (field > edgesOfLevels(k));
    end
    spacing = 1 / (labels - 1);
    levels = (0:labels-1) * spacing;
    sigma = spacing;
    if labels == 2
      sigma = 0.6;
    end
    img = scene * spacing + sigma * randn(side);
    if strcmp(weights{1}, 'uniform')
      weightOf = weights{2};
      wname = sprintf('uniform %g', weights{2});
    else
      s = weights{2};
      contrastSigma = sigma;
      weightOf = @(i, j) s * exp(-(img(i) - img(j)).^2 / (2 * contrastSigma^2));
      wname = sprintf('contrast %g', s);
    end
    [adjMat, lambda, edges] = pottsGrid(size(img), 4, weightOf);
    [local, potentials] = pottsGaussianLocal(img, levels, sigma);
    model.name = sprintf('%dx%d grid, %d labels, %s', side, side, labels, wname);
  case 'random'
    [n, labels, degree, scale, seed] = varargin{:};
    rand('state', seed);
    randn('state', seed);
    planted = 1 + floor(rand(1, n) * labels);
    numEdges = round(n * degree / 2);
    pairs = 1 + floor(rand(3 * numEdges, 2) * n);
    pairs = pairs(pairs(:, 1) ~= pairs(:, 2), :);
    pairs = unique(sort(pairs, 2), 'rows', 'stable');
    pairs = pairs(1:min(numEdges, end), :);
    % Mostly within a planted class, so that coupling helps.
    w = scale * (0.5 + rand(size(pairs, 1), 1));
    edges = sortrows([pairs, w]);
    % Noisy evidence: the planted label is likeliest on average.
    signal = 1.0 * (planted == (1:labels).') + 0.8 * randn(labels, n);
    logLikelihood = signal / 0.5;
    potentials = max(exp(logLikelihood - max(logLikelihood, [], 1)), 1e-3);
    local = num2cell(potentials, 1);
    both = [edges; edges(:, [2 1 3])];
    both = sortrows(both);
    counts = accumarray(both(:, 1), 1, [n 1]).';
    adjMat = mat2cell(both(:, 2).', 1, counts);
    lambda = mat2cell(both(:, 3).', 1, counts);
    model.name = sprintf('random graph, %d nodes, %d labels, degree %g, weights %g x [0.5 1.5]', ...
                         n, labels, degree, scale);
  case 'glass'
    [graph, n, labels, signs, seed] = varargin{:};
    rand('state', seed);
    if strcmp(graph, 'grid')
      [adjMat, ~, edges] = pottsGrid([n n], 4, 1);
      magnitude = ones(size(edges, 1), 1);
      numNodes = n * n;
      shape = sprintf('%dx%d grid', n, n);
    else
      numNodes = n;
      numEdges = round(n * 4.5 / 2);
      pairs = 1 + floor(rand(3 * numEdges, 2) * n);
      pairs = pairs(pairs(:, 1) ~= pairs(:, 2), :);
      pairs = unique(sort(pairs, 2), 'rows', 'stable');
      edges = sortrows(pairs(1:min(numEdges, end), :));
      magnitude = 0.5 + rand(size(edges, 1), 1);
      shape = sprintf('random graph, %d nodes', n);
    end
    if strcmp(signs, 'mixed')
      sign = 2 * (rand(size(edges, 1), 1) < 0.5) - 1;
    else
      sign = -ones(size(edges, 1), 1);
    end
    edges = [edges(:, 1:2), sign .* magnitude];
    [adjMat, lambda] = pottsGraph(edges, numNodes);
    potentials = exp(-2 * rand(labels, numNodes));
    local = num2cell(potentials, 1);
    model.name = sprintf('%s, %d labels, %s weights, seed %d', shape, labels, signs, seed);
  case 'demo'
    % The scene and noise exactly as examples/denoise_demo.m draws them.
    rows = 400;
    cols = 600;
    means = [0 1/3 2/3 1];
    noiseSigma = 0.4;
    [r, c] = ndgrid(1:rows, 1:cols);
    truth = ones(rows, cols);
    truth(r >= 40 & r <= 175 & c >= 40 & c <= 310) = 2;
    truth((r - 250).^2 + (c - 410).^2 <= 110^2) = 3;
    truth((r - 250).^2 + (c - 410).^2 <= 40^2) = 1;
    truth(r >= 210 & r <= 370 & c >= 50 & c - 50 <= (r - 210) * 1.2) = 4;
    truth(r >= 75 & r <= 140 & c >= 100 & c <= 113) = 4;
    truth(r >= 20 & r <= 380 & c >= 570 & c <= 578) = 2;
    rng(1);
    noisy = means(truth) + noiseSigma * randn(rows, cols);
    [adjMat, lambda, edges] = pottsGrid(size(noisy), 4, 1.0);
    [local, potentials] = pottsGaussianLocal(noisy, means, noiseSigma);
    model.truth = truth(:).';
    model.name = 'the demo''s model, 400x600 grid, 4 labels, uniform 1';
  otherwise
    error('bench_model: unknown kind %s', kind);
end
model.adjMat = adjMat;
model.lambda = lambda;
model.local = local;
model.edges = edges;
model.cost = -log(potentials);
model.labels = size(potentials, 1);
end
