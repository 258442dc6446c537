function [local, potentials, varargout] = pottsGaussianLocal(varargin)
%POTTSGAUSSIANLOCAL  Local potentials of an image under Gaussian label models.
%   local = pottsGaussianLocal(img, mu, sigma) gives every pixel (every
%   element of img, in img(:) order) one potential per label: the Gaussian
%   likelihood of its value under the label's mean mu(k) and standard
%   deviation sigma (a scalar, or one per label),
%
%       L_i(k) = exp(-(img(i) - mu(k))^2 / (2 sigma(k)^2)) / sigma(k),
%
%   divided by the pixel's largest one, so that every pixel's best label has
%   potential 1. local is the 1 x numel(img) cell array of numel(mu) x 1
%   columns that pottsAnneal takes. img is a real numeric array of finite
%   values, of any numeric class, full or sparse, of any size (its pixels
%   are read in img(:) order); a logical image is refused: pass
%   double(img).
%
%   local = pottsGaussianLocal(img, mu, sigma, floorValue) raises every
%   potential below floorValue to floorValue (default 1e-3, also for
%   floorValue = []; 0 keeps them all). pottsAnneal raises the potentials to the power 1/T; at its lowest
%   temperature, 0.01, a potential below about 1e-3 underflows to 0, which
%   makes its label unreachable and an energy that uses it infinite. The
%   floor caps the cost of a label at -log(floorValue) (6.9 for 1e-3).
%
%   [local, potentials] = pottsGaussianLocal(...) also returns the same
%   potentials as a numel(mu) x numel(img) matrix; its column maximum is
%   the per-pixel best label without coupling:
%       [~, best] = max(potentials, [], 1);
%
%   P = pottsGaussianLocal(img, mu, sigma, floorValue, 'Form', 'matrix')
%   gives the potentials in the compact form of a model: both outputs are
%   that matrix (column i the potentials of pixel i), and no cells are
%   made. 'Form', 'cell' (the default) gives the cells. floorValue may be
%   left out before 'Form', or given as []. A 1000 x 1000 image with four
%   labels takes about 0.04 s in this form, 0.15 s in the other.
%
%   Example:
%     noisy = kron([0 0.5; 1 0], ones(20)) + 0.3 * randn(40);
%     local = pottsGaussianLocal(noisy, [0 0.5 1], 0.3);
%     [~, best] = max([local{:}], [], 1);   % per pixel, without coupling
%     P = pottsGaussianLocal(noisy, [0 0.5 1], 0.3, 'Form', 'matrix');
%     assert(isequal(P, [local{:}]))
%
%   See also pottsAnneal, pottsGrid, pottsGraph, pottsSchedule,
%   pottsEnergy.

helper = 'pottsGaussianLocal';
[args, form] = readForm(helper, varargin, 3, 4, ...
                        'pottsGaussianLocal takes three or four arguments (img, mu, sigma, floorValue), then the option Form.', ...
                        {'cell', 'matrix'});
checkOutputCount(helper, nargout, 2);
args(end + 1:4) = {[]};
[img, mu, sigma, floorValue] = args{:};
if isempty(floorValue)
  floorValue = 1e-3;
end
if islogical(img)
  error('pottsGaussianLocal:img', ...
        'img must be numeric, not logical: pass double(img) (false = 0, true = 1).');
end
requireNumbers(helper, 'img', 'img', img);
bad = find(~isfinite(img(:)), 1);
if ~isempty(bad)
  error('pottsGaussianLocal:img', 'img(%d) is %g: every pixel must be finite.', bad, img(bad));
end
checkNodeCount(helper, 'img', numel(img), 'img');
requireNumbers(helper, 'mu', 'mu', mu);
if ~isvector(mu) || numel(mu) < 2 || ~all(isfinite(mu))
  error('pottsGaussianLocal:mu', ...
        'mu must be a vector of two or more finite label means (with one label, pottsAnneal keeps every node at it).');
end
requireNumbers(helper, 'sigma', 'sigma', sigma);
if ~(isscalar(sigma) || (isvector(sigma) && numel(sigma) == numel(mu)))
  error('pottsGaussianLocal:sigma', ...
        'sigma is %s: it must be one standard deviation, or a vector of one per label (%d).', ...
        describeShape(sigma), numel(mu));
end
if ~all(sigma(:) > 0) || ~all(isfinite(sigma(:)))
  error('pottsGaussianLocal:sigma', 'sigma must be positive and finite.');
end
requireNumbers(helper, 'floor', 'floorValue', floorValue);
if ~isscalar(floorValue) || ~(floorValue >= 0 && floorValue <= 1)
  error('pottsGaussianLocal:floor', 'floorValue must be one number in 0 .. 1 ([] for 1e-3).');
end

values = double(full(img(:).'));
means = double(full(mu(:)));
deviations = double(full(sigma(:)));
floorValue = double(full(floorValue));
% A block of pixels at a time, each pixel on its own: the tables of a
% block stay in the caches, and none of them is of the image's size.
numPixels = numel(values);
potentials = zeros(numel(means), numPixels);
block = columnBlock();
for first = 1:block:numPixels
  pixels = first:min(numPixels, first + block - 1);
  % In logarithms, so that a far-off label does not underflow before the
  % scaling brings the pixel's best label to 1.
  logLikelihood = -(values(pixels) - means).^2 ./ (2 * deviations.^2) - log(deviations);
  scaled = exp(logLikelihood - max(logLikelihood, [], 1));
  potentials(:, pixels) = max(scaled, floorValue);
end
if strcmp(form, 'matrix')
  local = potentials;
else
  local = num2cell(potentials, 1);
end
end
