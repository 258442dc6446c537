function varargout = annealFor(helper, varargin)
%ANNEALFOR  pottsAnneal(varargin{:}) on behalf of a helper, without its warnings.
%   An argument error of pottsAnneal is raised again as the error
%   helper:adjMat, :local, :lambda or :labels, after the argument that its
%   text names, with pottsAnneal's text (Octave's "pottsAnneal: " before it
%   left out, InitialLabels called labels). Any other error passes as it
%   came. No warning is shown while pottsAnneal runs: the helpers take a
%   lambda that is not a cell array as weights 1 without one.
state = warning('off', 'all');
restore = onCleanup(@() warning(state));
try
  [varargout{1:max(nargout, 1)}] = pottsAnneal(varargin{:});
catch err
  text = regexprep(err.message, '^pottsAnneal: ', '');
  named = regexp(text, '^(?:each cell \{i\} in (?:the )?)?(adjMat|local|lambda|InitialLabels)\W', ...
                 'tokens', 'once');
  if isempty(named)
    rethrow(err);
  end
  argument = named{1};
  if strcmp(argument, 'InitialLabels')
    argument = 'labels';
    text = strrep(text, 'InitialLabels', 'labels');
  end
  error([helper ':' argument], '%s', text);
end
end
