% The helpers together with the built module: the help file beside it, the
% energy that pottsAnneal reports against pottsEnergy, and the restart of
% the random sequence on `clear pottsAnneal` that the documentation promises.

% The module, not the help file beside it, is the function (the .oct or
% the .mex, as POTTS_MODULE_KIND says).
expectModule();
helpText = evalc('help pottsAnneal');
expect(~isempty(strfind(helpText, 'POTTSANNEAL  Low-energy labelling')), ...
       'help pottsAnneal does not show the H1 line');
expect(~isempty(strfind(helpText, 'See also pottsGrid')), 'help pottsAnneal lacks See also');

% A small denoising problem built with the helpers.
rand('seed', 3);
randn('seed', 3);
clean = kron([1 2; 2 1], ones(12, 15));
noisy = clean + 0.6 * randn(size(clean));
[adjMat, lambda] = pottsGrid(size(noisy), 8, 0.8);
local = pottsGaussianLocal(noisy, [1 2], 0.6);
temp = logspace(log10(3), log10(0.05), 15);
burning_time = repmat(20 * numel(noisy), 1, 15);

printed = evalc('[best, minEnergy] = pottsAnneal(adjMat, lambda, local, temp, burning_time);');
energy = pottsEnergy(adjMat, lambda, local, best);
expect(abs(energy - minEnergy) <= 1e-9 * abs(minEnergy), ...
       'pottsEnergy %.12g differs from the returned energy %.12g', energy, minEnergy);
expect(~isempty(strfind(printed, sprintf('energy found: %.4f', energy))), ...
       'printed "%s", expected the energy %.4f', strtrim(printed), energy);
expect(isequal(size(reshape(best, size(noisy))), size(noisy)), 'labels do not reshape to the image');
expect(mean(reshape(best, size(noisy))(:) == clean(:)) > 0.9, ...
       'annealing labels fewer than 90 %% of a 2-label image correctly');

% The random sequence starts afresh with the module.
clear pottsAnneal
first = pottsAnneal(adjMat, lambda, local, temp, burning_time);
second = pottsAnneal(adjMat, lambda, local, temp, burning_time);
clear pottsAnneal
again = pottsAnneal(adjMat, lambda, local, temp, burning_time);
expect(isequal(first, again), 'after clear pottsAnneal the same call gives a different result');
expect(~isequal(first, second), 'two calls in a row gave the same labelling: the sequence did not continue');

finishTests('withModule');
