% Four nodes on a cycle, two labels, a cooling schedule of eight stages.
% The arguments of one pottsAnneal call; exit_stress.py adds the call.
adj = cell(1, 4);
adj{1} = reshape([3.0, 2.0], [1, 2]);
adj{2} = reshape([4.0, 1.0], [1, 2]);
adj{3} = reshape([4.0, 1.0], [1, 2]);
adj{4} = reshape([3.0, 2.0], [1, 2]);
weights = zeros(0, 0);
local = cell(1, 4);
local{1} = reshape([0.07458597611677745, 0.007037727085860717], [2, 1]);
local{2} = reshape([0.004275315680987432, 223.16068260512273], [2, 1]);
local{3} = reshape([0.0024338952891410554, 15.235103552901933], [2, 1]);
local{4} = reshape([0.002082742860233969, 107.68500820893868], [2, 1]);
temps = reshape([3.625032473131827, 2.5014717585594717, 1.7261530773170157, 1.1911405500123957, 0.8219524841267948, 0.5671924158363831, 0.39139395864723225, 0.2700833554688107], [1, 8]);
burning = reshape([212.0, 230.0, 1.0, 136.0, 127.0, 146.0, 143.0, 229.0], [1, 8]);
