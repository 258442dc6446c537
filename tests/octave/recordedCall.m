function record = recordedCall(args)
%RECORDEDCALL  pottsAnneal(ARGS{:}) with three outputs, as one struct to compare.
%   The text it printed (the seconds of 'Display', 'iter' lines masked), the
%   last warning, the labels, min_energy and the stage record without its
%   threads; the error's message in their place when the call fails.
record = struct('message', '', 'printed', '', 'lastwarn', '', 'best', [], 'min_energy', [], 'stages', []);
lastwarn('');
try
  printed = evalc('[best, min_energy, stages] = pottsAnneal(args{:});');
  record.printed = regexprep(printed, 'time = \d+\.\d{3} s', 'time = * s');
  record.best = best;
  record.min_energy = min_energy;
  record.stages = rmfield(stages, 'threads');
catch err
  record.message = err.message;
end
record.lastwarn = lastwarn();
end
