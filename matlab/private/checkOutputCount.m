function checkOutputCount(helper, numOutputs, maxOutputs)
%CHECKOUTPUTCOUNT  Error helper:nargout when more outputs are asked than there are.
%   The helpers end their output lists with varargout so that this message,
%   not Octave's or MATLAB's own, answers a call that asks for too many.
if numOutputs > maxOutputs
  error([helper ':nargout'], '%s returns at most %d outputs, not %d.', helper, maxOutputs, numOutputs);
end
end
