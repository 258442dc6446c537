function outputsOf(f, count, varargin)
%OUTPUTSOF  Calls f(varargin{:}) asking for count outputs, for the tests of too many.
outputs = cell(1, count);
[outputs{:}] = f(varargin{:});
end
