function [printed, best, min_energy] = callCaptured(varargin)
%CALLCAPTURED  pottsAnneal(VARARGIN{:}) with two outputs, its printed text captured.
args = varargin;
printed = evalc('[best, min_energy] = pottsAnneal(args{:});');
end
