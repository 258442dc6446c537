function seconds = bestOfThree(run)
%BESTOFTHREE  The shortest of three runs of run(), in seconds.
seconds = Inf;
for r = 1:3
  started = tic;
  run();
  seconds = min(seconds, toc(started));
end
end
