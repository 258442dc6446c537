function expectModule()
%EXPECTMODULE  Checks that pottsAnneal is the compiled module the test is for.
%   The environment variable POTTS_MODULE_KIND ('oct' or 'mex') names the
%   module that the path must lead to; unset, either of the two will do.
%   Fails when pottsAnneal resolves to anything else (its help file, say).
kind = getenv('POTTS_MODULE_KIND');
where = which('pottsAnneal');
[~, ~, ext] = fileparts(where);
if isempty(kind)
  ok = any(strcmp(ext, {'.oct', ['.' mexext()]}));
  kind = 'oct or mex';
else
  ok = strcmp(ext, ['.' kind]);
end
expect(ok, 'pottsAnneal resolves to %s, not to the %s module', where, kind);
end
