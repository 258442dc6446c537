function outcome = callOutcome(folder, args, nout)
%CALLOUTCOME  What pottsAnneal(ARGS{:}) with NOUT outputs gives, from the module in FOLDER.
%   The module is loaded afresh for the call (its random sequence starts
%   from the beginning) and unloaded after it. OUTCOME has the fields
%   message and identifier (empty when the call succeeded), outputs (a
%   1 x NOUT cell), printed (the text printed by a successful call) and
%   lastwarn (the last warning's text).
addpath(folder);
clear pottsAnneal
out = cell(1, nout);
outcome = struct('message', '', 'identifier', '', 'outputs', {{}}, 'printed', '', 'lastwarn', '');
lastwarn('');
try
  if nout == 0
    outcome.printed = evalc('pottsAnneal(args{:});');
  else
    outcome.printed = evalc('[out{1:nout}] = pottsAnneal(args{:});');
  end
catch err
  outcome.message = err.message;
  outcome.identifier = err.identifier;
end
outcome.outputs = out;
outcome.lastwarn = lastwarn();
clear pottsAnneal
rmpath(folder);
end
