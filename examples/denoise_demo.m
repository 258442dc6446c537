function result = denoise_demo(pictureFile)
%DENOISE_DEMO  Denoise a synthetic four-label image with pottsAnneal.
%   denoise_demo builds a 400 x 600 piecewise-constant image with four grey
%   levels, adds strong Gaussian noise, and labels it by annealing a Potts
%   model on its 4-neighbour grid. It prints the energy found, the time
%   taken and the share of pixels labelled correctly, next to those of the
%   per-pixel best label without coupling, and writes a PNG with the clean,
%   the noisy, the per-pixel best and the annealed image side by side, each
%   under a caption (the last two with their share of pixels correct).
%
%   denoise_demo(pictureFile) writes the PNG there (default
%   'denoise_demo.png' in the current folder). result = denoise_demo(...)
%   returns the figures as a struct.
%
%   Needs the compiled pottsAnneal module on the path; the helpers in
%   matlab/ are added from this file's location when missing:
%     addpath('<build folder>/mex');  denoise_demo
%
%   See also pottsAnneal, pottsGrid, pottsGaussianLocal, pottsSchedule,
%   pottsEnergy.

if nargin < 1
  pictureFile = 'denoise_demo.png';
end
if ~exist('pottsGrid', 'file')
  addpath(fullfile(fileparts(mfilename('fullpath')), '..', 'matlab'));
end

% The scene: labels 1 .. 4 with grey levels 0, 1/3, 2/3, 1.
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
truth(r >= 75 & r <= 140 & c >= 100 & c <= 113) = 4;   % a thin bar
truth(r >= 20 & r <= 380 & c >= 570 & c <= 578) = 2;   % a thin stripe

rng(1);
noisy = means(truth) + noiseSigma * randn(rows, cols);
numPixels = numel(noisy);

% The model: Gaussian likelihoods, a uniform coupling on the 4-neighbour grid.
coupling = 1.0;
[adjMat, lambda] = pottsGrid(size(noisy), 4, coupling);
[local, potentials] = pottsGaussianLocal(noisy, means, noiseSigma);
[~, perPixel] = max(potentials, [], 1);

% The schedule: pottsSchedule takes its temperatures from the model itself,
% for a budget of 240 Metropolis steps per pixel.
sweeps = 240;
[temp, burning_time] = pottsSchedule(adjMat, lambda, local, sweeps);
stages = numel(temp);
totalSteps = sum(burning_time);

fprintf('pottsAnneal demo: %d x %d image (%d pixels), %d labels, noise sigma %.2f\n', ...
        rows, cols, numPixels, numel(means), noiseSigma);
fprintf('  Potts coupling %.2f on the 4-neighbour grid; %d stages, T %.2f -> %.2f, %d steps (%d per pixel)\n', ...
        coupling, stages, temp(1), temp(end), totalSteps, totalSteps / numPixels);
started = tic;
best = pottsAnneal(adjMat, lambda, local, temp, burning_time);
seconds = toc(started);

annealed = reshape(best, rows, cols);
result = struct();
result.seconds = seconds;
result.stepsPerSecond = totalSteps / seconds;
result.energy = pottsEnergy(adjMat, lambda, local, best);
result.energyPerPixel = pottsEnergy(adjMat, lambda, local, perPixel);
result.energyTruth = pottsEnergy(adjMat, lambda, local, truth(:).');
result.correct = mean(annealed(:) == truth(:));
result.correctPerPixel = mean(perPixel(:) == truth(:));

fprintf('  annealing took %.2f s (%.1f million Metropolis steps per second)\n', ...
        seconds, result.stepsPerSecond / 1e6);
fprintf('  energy:          annealed %.1f, per-pixel best %.1f, clean image %.1f\n', ...
        result.energy, result.energyPerPixel, result.energyTruth);
fprintf('  pixels correct:  annealed %.2f %%, per-pixel best %.2f %%\n', ...
        100 * result.correct, 100 * result.correctPerPixel);

% Clean | noisy | per-pixel best | annealed, as grey levels, white gaps,
% each under its caption. The captions are drawn into the image itself, so
% the picture needs no display, figure or font (the demo runs headless).
captions = {'CLEAN IMAGE, 4 LABELS', sprintf('NOISY, SIGMA %.2f', noiseSigma), ...
            sprintf('PER-PIXEL BEST: %.2f %% CORRECT', 100 * result.correctPerPixel), ...
            sprintf('ANNEALED: %.2f %% CORRECT', 100 * result.correct)};
images = {means(truth), min(max(noisy, 0), 1), reshape(means(perPixel), rows, cols), ...
          means(annealed)};
gap = ones(rows + 32, 8);
panels = [];
for p = 1:numel(images)
  if p > 1
    panels = [panels, gap];
  end
  panels = [panels, [drawText(captions{p}, cols, 32); images{p}]];
end
imwrite(uint8(round(255 * panels)), pictureFile);
fprintf('  picture (clean | noisy | per-pixel best | annealed): %s\n', pictureFile);
end

function strip = drawText(text, width, height)
% A white width x height strip with text centred on it in black, in a 5 x 7
% pixel font drawn at twice its size.
scale = 2;
advance = 6 * scale;
if numel(text) * advance > width || 7 * scale > height
  error('denoise_demo:caption', 'the caption "%s" does not fit its panel.', text);
end
[alphabet, glyphs] = font();
strip = ones(height, width);
top = floor((height - 7 * scale) / 2);
left = floor((width - numel(text) * advance + scale) / 2);
for k = 1:numel(text)
  g = find(alphabet == text(k), 1);
  if isempty(g)
    error('denoise_demo:caption', 'the caption font has no "%s".', text(k));
  end
  ink = logical(kron(char(glyphs{g}) == '#', ones(scale)));
  block = strip(top + (1:7 * scale), left + (k - 1) * advance + (1:5 * scale));
  block(ink) = 0;
  strip(top + (1:7 * scale), left + (k - 1) * advance + (1:5 * scale)) = block;
end
end

function [alphabet, glyphs] = font()
% Capital letters, digits and some signs, seven rows of five pixels each.
alphabet = ['A':'Z', '0':'9', ' .%:-(),='];
glyphs = {
  {'.###.' '#...#' '#...#' '#####' '#...#' '#...#' '#...#'}  % A
  {'####.' '#...#' '#...#' '####.' '#...#' '#...#' '####.'}  % B
  {'.###.' '#...#' '#....' '#....' '#....' '#...#' '.###.'}  % C
  {'####.' '#...#' '#...#' '#...#' '#...#' '#...#' '####.'}  % D
  {'#####' '#....' '#....' '####.' '#....' '#....' '#####'}  % E
  {'#####' '#....' '#....' '####.' '#....' '#....' '#....'}  % F
  {'.###.' '#...#' '#....' '#.###' '#...#' '#...#' '.####'}  % G
  {'#...#' '#...#' '#...#' '#####' '#...#' '#...#' '#...#'}  % H
  {'.###.' '..#..' '..#..' '..#..' '..#..' '..#..' '.###.'}  % I
  {'..###' '...#.' '...#.' '...#.' '...#.' '#..#.' '.##..'}  % J
  {'#...#' '#..#.' '#.#..' '##...' '#.#..' '#..#.' '#...#'}  % K
  {'#....' '#....' '#....' '#....' '#....' '#....' '#####'}  % L
  {'#...#' '##.##' '#.#.#' '#.#.#' '#...#' '#...#' '#...#'}  % M
  {'#...#' '#...#' '##..#' '#.#.#' '#..##' '#...#' '#...#'}  % N
  {'.###.' '#...#' '#...#' '#...#' '#...#' '#...#' '.###.'}  % O
  {'####.' '#...#' '#...#' '####.' '#....' '#....' '#....'}  % P
  {'.###.' '#...#' '#...#' '#...#' '#.#.#' '#..#.' '.##.#'}  % Q
  {'####.' '#...#' '#...#' '####.' '#.#..' '#..#.' '#...#'}  % R
  {'.####' '#....' '#....' '.###.' '....#' '....#' '####.'}  % S
  {'#####' '..#..' '..#..' '..#..' '..#..' '..#..' '..#..'}  % T
  {'#...#' '#...#' '#...#' '#...#' '#...#' '#...#' '.###.'}  % U
  {'#...#' '#...#' '#...#' '#...#' '#...#' '.#.#.' '..#..'}  % V
  {'#...#' '#...#' '#...#' '#.#.#' '#.#.#' '#.#.#' '.#.#.'}  % W
  {'#...#' '#...#' '.#.#.' '..#..' '.#.#.' '#...#' '#...#'}  % X
  {'#...#' '#...#' '.#.#.' '..#..' '..#..' '..#..' '..#..'}  % Y
  {'#####' '....#' '...#.' '..#..' '.#...' '#....' '#####'}  % Z
  {'.###.' '#...#' '#..##' '#.#.#' '##..#' '#...#' '.###.'}  % 0
  {'..#..' '.##..' '..#..' '..#..' '..#..' '..#..' '.###.'}  % 1
  {'.###.' '#...#' '....#' '...#.' '..#..' '.#...' '#####'}  % 2
  {'#####' '...#.' '..#..' '...#.' '....#' '#...#' '.###.'}  % 3
  {'...#.' '..##.' '.#.#.' '#..#.' '#####' '...#.' '...#.'}  % 4
  {'#####' '#....' '####.' '....#' '....#' '#...#' '.###.'}  % 5
  {'..##.' '.#...' '#....' '####.' '#...#' '#...#' '.###.'}  % 6
  {'#####' '....#' '...#.' '..#..' '.#...' '.#...' '.#...'}  % 7
  {'.###.' '#...#' '#...#' '.###.' '#...#' '#...#' '.###.'}  % 8
  {'.###.' '#...#' '#...#' '.####' '....#' '...#.' '.##..'}  % 9
  {'.....' '.....' '.....' '.....' '.....' '.....' '.....'}  % space
  {'.....' '.....' '.....' '.....' '.....' '.##..' '.##..'}  % .
  {'##...' '##..#' '...#.' '..#..' '.#...' '#..##' '...##'}  % %
  {'.....' '.##..' '.##..' '.....' '.##..' '.##..' '.....'}  % :
  {'.....' '.....' '.....' '#####' '.....' '.....' '.....'}  % -
  {'...#.' '..#..' '.#...' '.#...' '.#...' '..#..' '...#.'}  % (
  {'.#...' '..#..' '...#.' '...#.' '...#.' '..#..' '.#...'}  % )
  {'.....' '.....' '.....' '.....' '.##..' '..#..' '.#...'}  % ,
  {'.....' '.....' '#####' '.....' '#####' '.....' '.....'}  % =
};
end
