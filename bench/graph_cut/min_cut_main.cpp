// The exact minimum of a 2-label Potts model given as a text file, for the
// Octave benchmark scripts (bench/quality/potts_exact.m).
//
//   potts_min_cut MODEL LABELS
//
// MODEL holds "num_nodes num_edges", then one line "cost1 cost2" per node
// (the costs -log L of labels 1 and 2), then one line "i j w" per edge
// (1-based, each edge once, w >= 0). LABELS receives one label, 1 or 2, per
// line.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "min_cut.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: potts_min_cut MODEL LABELS\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  long num_nodes = 0, num_edges = 0;
  bool ok = std::fscanf(in, "%ld %ld", &num_nodes, &num_edges) == 2 && num_nodes >= 0 &&
            num_edges >= 0;
  std::vector<double> cost0, cost1;
  std::vector<potts_bench::CutEdge> edges;
  for (long i = 0; ok && i < num_nodes; ++i) {
    double a, b;
    ok = std::fscanf(in, "%lf %lf", &a, &b) == 2;
    cost0.push_back(a);
    cost1.push_back(b);
  }
  for (long e = 0; ok && e < num_edges; ++e) {
    long i, j;
    double w;
    ok = std::fscanf(in, "%ld %ld %lf", &i, &j, &w) == 3 && i >= 1 && j >= 1 && i <= num_nodes &&
         j <= num_nodes && w >= 0;
    edges.push_back({static_cast<std::int32_t>(i - 1), static_cast<std::int32_t>(j - 1), w});
  }
  std::fclose(in);
  if (!ok) {
    std::fprintf(stderr, "%s: not a model file\n", argv[1]);
    return 1;
  }
  const std::vector<std::int32_t> labels = potts_bench::minCutLabels(cost0, cost1, edges);
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  for (const std::int32_t x : labels) std::fprintf(out, "%d\n", x + 1);
  return std::fclose(out) == 0 ? 0 : 1;
}
