// Alpha-expansion (alpha_expansion.h) on a Potts model given as a text
// file, for the Octave benchmark scripts (bench/graph_cut/alpha_expansion.m).
//
//   potts_alpha_expansion MODEL LABELS
//
// MODEL holds "num_nodes num_labels num_edges", then one line of num_labels
// costs (-log L) per node, then one line "i j w" per edge (1-based, each
// edge once, w >= 0). LABELS receives one label, 1 .. num_labels, per line.
// Prints "energy seconds cycles moves": the seconds are those of the
// expansion itself, from the per-node best labelling to the last cycle,
// without reading the model.
#include <cstdio>
#include <vector>

#include "alpha_expansion.h"

namespace {

bool readModel(std::FILE* in, potts_bench::ExpansionModel& model) {
  long num_nodes = 0, num_labels = 0, num_edges = 0;
  if (std::fscanf(in, "%ld %ld %ld", &num_nodes, &num_labels, &num_edges) != 3 || num_nodes < 0 ||
      num_labels < 1 || num_edges < 0)
    return false;
  model.num_nodes = static_cast<std::int32_t>(num_nodes);
  model.num_labels = static_cast<std::int32_t>(num_labels);
  model.cost.resize(static_cast<std::size_t>(num_nodes * num_labels));
  for (double& c : model.cost)
    if (std::fscanf(in, "%lf", &c) != 1) return false;
  for (long e = 0; e < num_edges; ++e) {
    long i, j;
    double w;
    if (std::fscanf(in, "%ld %ld %lf", &i, &j, &w) != 3 || i < 1 || j < 1 || i > num_nodes ||
        j > num_nodes || !(w >= 0))
      return false;
    model.edges.push_back({static_cast<std::int32_t>(i - 1), static_cast<std::int32_t>(j - 1), w});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: potts_alpha_expansion MODEL LABELS\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  potts_bench::ExpansionModel model;
  const bool ok = readModel(in, model);
  std::fclose(in);
  if (!ok) {
    std::fprintf(stderr, "%s: not a model file\n", argv[1]);
    return 1;
  }
  const potts_bench::ExpansionResult result = potts_bench::alphaExpansion(model);
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  for (const std::int32_t x : result.labels) std::fprintf(out, "%d\n", x + 1);
  if (std::fclose(out) != 0) return 1;
  std::printf("%.17g %.9g %d %d\n", result.energy, result.seconds, result.cycles, result.moves);
  return 0;
}
