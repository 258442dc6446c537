function checkModelCases(helper, call, finiteWeights)
%CHECKMODELCASES  A helper that takes a model, on every case of malformedModels.
%   call(adjMat, lambda, local) calls the helper. It must reject each bad
%   model with helper:argument and a message naming it, and give each odd
%   model that pottsAnneal takes the result of the plain model it stands for.
%   With finiteWeights, models with an infinite weight must be rejected too;
%   without it, the helper must take them.
[bad, good, infinite] = malformedModels();
if finiteWeights
  bad = [bad; infinite];
else
  for c = 1:size(infinite, 1)
    [adjMat, lambda, local, ~, ~, description] = infinite{c, :};
    try
      call(adjMat, lambda, local);
    catch err
      expect(false, '%s, %s: error %s (%s), expected none', helper, description, err.identifier, err.message);
    end
  end
end
for c = 1:size(bad, 1)
  [adjMat, lambda, local, argument, fragments, description] = bad{c, :};
  expectError(@() call(adjMat, lambda, local), [helper ':' argument], ...
              [helper ', ' description], fragments);
end
for c = 1:size(good, 1)
  [adjMat, lambda, local, reference, description] = good{c, :};
  expectSame({@() call(adjMat, lambda, local), @() call(reference{:}), [helper ', ' description]});
end
end
