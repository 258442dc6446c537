function requireFiniteWeights(helper, id, weights, placeOf)
%REQUIREFINITEWEIGHTS  Error helper:id at the first weight that is NaN or infinite.
%   placeOf(k) names where weight k came from, as the caller wrote it
%   ('lambda{3}(2)', 'W(4,1)'). pottsAnneal itself takes an infinite weight,
%   but an edge that may never be cut, or must always be, is no model to
%   anneal, and it turns energies into NaN; so every helper refuses it.
bad = find(~isfinite(weights), 1);
if ~isempty(bad)
  error([helper ':' id], '%s is %g: every weight must be finite.', placeOf(bad), weights(bad));
end
end
