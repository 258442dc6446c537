function [adjMat, lambda, local, temp, burning_time] = ringProblem()
%RINGPROBLEM  Eight nodes on a ring, three labels each, a short schedule.
%   On a freshly loaded module pottsAnneal gives the row [2 2 1 1 1 1 2 1]
%   with energy -1.6958368660043295 for it, as the in-process tests record.
adjMat = cell(1, 8); lambda = cell(1, 8); local = cell(1, 8);
for i = 0:7
  adjMat{i + 1} = [mod(i + 7, 8) + 1, mod(i + 1, 8) + 1];
  lambda{i + 1} = [0.4 0.4];
  local{i + 1} = [1 + mod(i, 2); 1.5; 2 - 0.25 * mod(i, 3)];
end
temp = [3 1.5];
burning_time = [6 6];
end
