// The compact form pottsAnneal(W, [], local, ...) through the in-process host,
// held to the cell form of the same model, [adjMat, lambda] = pottsGraph(W)
// with local's columns as cells: on a table of models and options, the two
// calls give the same labels, min_energy, printed lines, warnings, stage
// record (but its threads) and leave the module's generator in the same
// state. The refusals are in the shared table of tests/gateway_cases.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/random_source.h"
#include "gateway/compact.h"
#include "hosts/mex/mex_gateway.h"
#include "model/types.h"
#include "tests/testhost/testhost.h"

// Blocks allocated, since the start, on threads other than the tests' own
// (gateway_test.cpp's operator new counts them).
long long allocationsOffTheTestThread();

namespace {

using testhost::Array;
using testhost::cells;
using testhost::SparseEntry;

// A model in the compact form's terms: W's stored entries (0-based, both
// ends of every edge, zeros among them where a MEX file would store them)
// and every node's potentials.
struct Model {
  std::string name;
  mwSize num_nodes = 0;
  std::vector<SparseEntry> entries;
  mxClassID weight_class = mxDOUBLE_CLASS;
  std::vector<std::vector<double>> local;
};

Model named(const std::string& name, mwSize num_nodes) {
  Model m;
  m.name = name;
  m.num_nodes = num_nodes;
  return m;
}

// Joins nodes i and j with weight w at both ends.
void join(Model& m, mwSize i, mwSize j, double w) {
  m.entries.push_back({i, j, w});
  m.entries.push_back({j, i, w});
}

// Potentials of k labels, different from node to node, in 0.1 .. 1.
std::vector<double> potentialsOf(mwSize node, int k) {
  std::vector<double> values;
  for (int v = 0; v < k; ++v) values.push_back(0.1 + 0.9 * ((node * 37 + v * 11) % 97) / 96.0);
  return values;
}

// Weights in 16 levels from `lowest`, the same at both ends.
double weightOf(mwSize i, mwSize j, double lowest = 0.25) {
  return lowest + 0.125 * ((std::min(i, j) * 7 + std::max(i, j) * 3) % 16);
}

// A rows x cols grid of 4 or 8 neighbours, numbered column by column.
Model grid(const std::string& name, mwSize rows, mwSize cols, int neighbours, int labels) {
  Model m = named(name, rows * cols);
  for (mwSize c = 0; c < cols; ++c) {
    for (mwSize r = 0; r < rows; ++r) {
      const mwSize i = c * rows + r;
      if (r + 1 < rows) join(m, i, i + 1, weightOf(i, i + 1));
      if (c + 1 < cols) join(m, i, i + rows, weightOf(i, i + rows));
      if (neighbours == 8 && c + 1 < cols && r + 1 < rows) join(m, i, i + rows + 1, weightOf(i, i + rows + 1));
      if (neighbours == 8 && c + 1 < cols && r > 0) join(m, i, i + rows - 1, weightOf(i, i + rows - 1));
    }
  }
  for (mwSize i = 0; i < m.num_nodes; ++i) m.local.push_back(potentialsOf(i, labels));
  return m;
}

// n nodes, each joined to a few random others; the weights from `weight`.
Model randomGraph(const std::string& name, mwSize n, int labels, std::uint32_t seed,
                  const std::function<double(mwSize, mwSize)>& weight) {
  Model m = named(name, n);
  potts::LcgSource random;
  random.state = seed;
  std::vector<std::vector<bool>> joined(n, std::vector<bool>(n, false));
  for (mwSize i = 0; i < n; ++i) {
    for (int e = 0; e < 3; ++e) {
      const mwSize j = static_cast<mwSize>(random.next()) % n;
      if (j == i || joined[i][j]) continue;
      joined[i][j] = joined[j][i] = true;
      join(m, i, j, weight(i, j));
    }
  }
  for (mwSize i = 0; i < n; ++i) m.local.push_back(potentialsOf(i, labels));
  return m;
}

// The models of the table.
std::vector<Model> models() {
  std::vector<Model> table;
  table.push_back(grid("4-neighbour grid", 30, 20, 4, 3));
  table.push_back(grid("8-neighbour grid", 17, 13, 8, 2));
  table.push_back(randomGraph("random graph", 300, 3, 5, [](mwSize i, mwSize j) { return weightOf(i, j); }));
  table.push_back(randomGraph("frustrated random graph", 200, 3, 9,
                              [](mwSize i, mwSize j) { return weightOf(i, j, -1.0); }));
  {
    // Two grids and a path, nothing between them.
    Model parts = grid("several parts", 6, 5, 4, 2);
    const Model second = grid("", 4, 4, 8, 2);
    for (const SparseEntry& e : second.entries) parts.entries.push_back({e.row + 30, e.col + 30, e.value});
    for (mwSize i = 46; i + 1 < 60; ++i) join(parts, i, i + 1, 0.75);
    parts.num_nodes = 60;
    for (mwSize i = 30; i < 60; ++i) parts.local.push_back(potentialsOf(i, 2));
    table.push_back(parts);
  }
  {
    // The first, a middle and the last node have no neighbours.
    Model isolated = named("isolated nodes", 12);
    for (mwSize i = 1; i + 1 < 11; ++i)
      if (i != 5 && i + 1 != 5) join(isolated, i, i + 1, 0.5 + 0.1 * i);
    for (mwSize i = 0; i < 12; ++i) isolated.local.push_back(potentialsOf(i, 3));
    table.push_back(isolated);
  }
  {
    // Node 40 joined to every other node, the others in a ring: a column
    // longer than any searched from its start.
    Model hub = named("a hub", 80);
    for (mwSize i = 0; i < 80; ++i) {
      if (i != 40) join(hub, 40, i, weightOf(40, i, -0.5));
      const mwSize next = (i + 1) % 80;
      if (i != 40 && next != 40) join(hub, i, next, 0.6);
    }
    join(hub, 39, 41, 0.6);
    for (mwSize i = 0; i < 80; ++i) hub.local.push_back(potentialsOf(i, 4));
    table.push_back(hub);
  }
  {
    Model logical = grid("logical W", 12, 12, 4, 2);
    logical.weight_class = mxLOGICAL_CLASS;
    table.push_back(logical);
  }
  {
    // Zeros stored as a MEX file may store them: a pair, one side of a
    // pair, on the diagonal, and in a column of its own.
    Model zeros = grid("stored zeros", 8, 8, 4, 3);
    zeros.entries.push_back({0, 9, 0.0});
    zeros.entries.push_back({9, 0, 0.0});
    zeros.entries.push_back({20, 3, 0.0});
    zeros.entries.push_back({5, 5, 0.0});
    zeros.entries.push_back({63, 63, -0.0});
    table.push_back(zeros);
  }
  {
    // 1 to 4 labels: only the cell local can say so.
    Model counts = grid("differing label counts", 9, 7, 4, 1);
    for (mwSize i = 0; i < counts.num_nodes; ++i) counts.local[i] = potentialsOf(i, 1 + static_cast<int>(i % 4));
    table.push_back(counts);
  }
  table.push_back(named("one node", 1));
  table.back().local = {{0.3, 0.7}};
  table.push_back(named("no nodes", 0));
  return table;
}

bool sameLabelCounts(const Model& m) {
  return std::all_of(m.local.begin(), m.local.end(),
                     [&](const std::vector<double>& p) { return p.size() == m.local.front().size(); });
}

// The compact form's three arguments: W, [] and local as a matrix (or as
// cells, where the label counts differ or `cell_local` asks for them).
std::vector<Array> compactArguments(const Model& m, bool cell_local) {
  std::vector<Array> local;
  for (const auto& potentials : m.local) local.push_back(testhost::columnVector(potentials));
  Array local_argument = testhost::rowCell(std::move(local));
  if (!cell_local && sameLabelCounts(m)) {
    std::vector<double> matrix;
    for (const auto& potentials : m.local) matrix.insert(matrix.end(), potentials.begin(), potentials.end());
    const mwSize k = m.local.empty() ? 2 : static_cast<mwSize>(m.local.front().size());
    local_argument = testhost::doubles({k, m.num_nodes}, matrix);
  }
  return cells(testhost::sparse(m.weight_class, m.num_nodes, m.num_nodes, m.entries),
               testhost::doubles({0, 0}, {}), std::move(local_argument));
}

// What pottsGraph(W) gives, and the potentials as cells: node i's
// neighbours are the rows of column i's nonzero entries, increasing, with
// their weights (1 for a logical W's).
std::vector<Array> cellArguments(const Model& m) {
  std::vector<std::vector<double>> neighbours(m.num_nodes), weights(m.num_nodes);
  std::vector<SparseEntry> sorted = m.entries;
  std::sort(sorted.begin(), sorted.end(), [](const SparseEntry& a, const SparseEntry& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  for (const SparseEntry& e : sorted) {
    if (e.value == 0) continue;
    neighbours[e.col].push_back(static_cast<double>(e.row) + 1);
    weights[e.col].push_back(m.weight_class == mxLOGICAL_CLASS ? 1.0 : e.value);
  }
  std::vector<Array> adj, lambda, local;
  for (mwSize i = 0; i < m.num_nodes; ++i) {
    adj.push_back(testhost::rowVector(neighbours[i]));
    lambda.push_back(testhost::rowVector(weights[i]));
    local.push_back(testhost::columnVector(m.local[i]));
  }
  return cells(testhost::rowCell(std::move(adj)), testhost::rowCell(std::move(lambda)),
               testhost::rowCell(std::move(local)));
}

potts::RandomSource* module_source = nullptr;
void entry(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  potts::pottsAnnealGateway(nlhs, plhs, nrhs, prhs, *module_source);
}

std::string figures(const mxArray* array) {
  std::string text;
  if (array == nullptr) return "unset";
  const double* values = mxGetPr(array);
  for (std::size_t n = 0; n < mxGetNumberOfElements(array); ++n) {
    char figure[32];
    std::snprintf(figure, sizeof figure, " %.17g", values[n]);
    text += figure;
  }
  return text;
}

// "time = 0.123 s" as "time = * s".
std::string secondsMasked(std::string text) {
  for (std::string::size_type at = text.find(" time = "); at != std::string::npos;
       at = text.find(" time = ", at + 1)) {
    const std::string::size_type end = text.find(" s\n", at);
    if (end != std::string::npos) text.replace(at, end - at, " time = *");
  }
  return text;
}

// A call's whole outcome as text: what it showed, in order, its outputs
// (the stage record without its threads) and the module's generator after
// it. A failed call records its error.
std::string callRecord(std::vector<Array> inputs, std::vector<Array> rest, potts::LcgSource& generator) {
  for (Array& input : rest) inputs.push_back(std::move(input));
  std::vector<const mxArray*> pointers;
  for (const Array& input : inputs) pointers.push_back(input.get());
  module_source = &generator;
  const testhost::CallResult result = testhost::call(entry, 3, pointers);
  std::string record;
  for (const testhost::Event& event : result.events)
    record += std::to_string(static_cast<int>(event.kind)) + ": " + secondsMasked(event.text) + "\n";
  if (!result.failed()) {
    record += "best" + figures(result.outputs[0].get()) + "\nmin_energy" + figures(result.outputs[1].get()) + "\n";
    for (const char* field : {"temp", "steps", "energy", "changed"})
      record += std::string(field) + figures(testhost::field(result.outputs[2].get(), field)) + "\n";
  }
  return record + "generator " + std::to_string(generator.state) + "\n";
}

// A schedule that visits a clamped temperature, a negative and a
// fractional count.
std::vector<Array> schedule(mwSize num_nodes) {
  const double sweep = static_cast<double>(std::max<mwSize>(num_nodes, 1));
  return cells(testhost::rowVector({3, 1, 0.001, 0.3}),
               testhost::rowVector({20 * sweep, 10.5 * sweep, -3, 20 * sweep}));
}

Array text(const char* s) { return testhost::chars(s); }
Array number(double value) { return testhost::scalar(value); }

TEST(GatewayCompact, EveryModelAndOptionGivesTheCellFormsCall) {
  const std::vector<std::vector<std::function<Array()>>> option_sets = {
      {},
      {[] { return text("Seed"); }, [] { return number(17); }},
      {[] { return text("Display"); }, [] { return text("iter"); }, [] { return text("Seed"); }, [] { return number(3); }},
      {[] { return text("display"); }, [] { return text("off"); }},
      {[] { return text("Threads"); }, [] { return number(4); }},
  };
  for (const Model& model : models()) {
    for (std::size_t set = 0; set < option_sets.size(); ++set) {
      for (const bool cell_local : {false, true}) {
        SCOPED_TRACE(model.name + ", options " + std::to_string(set) + (cell_local ? ", cell local" : ""));
        // Two calls on one generator each: the second continues where the
        // first left it.
        potts::LcgSource compact_generator;
        potts::LcgSource cell_generator;
        const auto rest = [&] {
          std::vector<Array> list = schedule(model.num_nodes);
          for (const auto& make : option_sets[set]) list.push_back(make());
          return list;
        };
        for (int call = 0; call < 2; ++call) {
          const std::string compact = callRecord(compactArguments(model, cell_local), rest(), compact_generator);
          EXPECT_EQ(compact, callRecord(cellArguments(model), rest(), cell_generator));
          // The chains moved: the comparison is of runs, not of starts.
          if (model.num_nodes > 1) {
            EXPECT_EQ(compact.find("changed 0 0 0 0\n"), std::string::npos) << compact;
          }
        }
      }
    }
  }
}

TEST(GatewayCompact, AWarmStartIsReadAgainstTheMatrixsLabels) {
  const Model model = grid("4-neighbour grid", 10, 10, 4, 3);
  std::vector<double> start;
  for (mwSize i = 0; i < model.num_nodes; ++i) start.push_back(1.0 + static_cast<double>(i % 3));
  potts::LcgSource compact_generator;
  potts::LcgSource cell_generator;
  const auto rest = [&] {
    std::vector<Array> list = schedule(model.num_nodes);
    list.push_back(text("InitialLabels"));
    list.push_back(testhost::columnVector(start));
    return list;
  };
  const std::string compact = callRecord(compactArguments(model, false), rest(), compact_generator);
  EXPECT_EQ(compact, callRecord(cellArguments(model), rest(), cell_generator));
  EXPECT_NE(compact.find("best"), std::string::npos) << compact;
}

// On a grid large enough for threads, every count makes the calls of one
// thread, and a call without steps asks the host for no count and runs on
// one.
TEST(GatewayCompact, ThreadsMakeTheCellFormsCallOfOneThread) {
  const Model model = grid("200 x 200 grid", 200, 200, 4, 3);
  const auto rest = [](double threads) {
    return cells(testhost::rowVector({2, 0.7, 0.2}), testhost::rowVector({300000, 300000, 300000}),
                 text("Threads"), number(threads), text("Seed"), number(21));
  };
  potts::LcgSource cell_generator;
  const std::string one = callRecord(cellArguments(model), rest(1), cell_generator);
  for (const double threads : {1.0, 2.0, 3.0, 4.0, 8.0, 16.0}) {
    SCOPED_TRACE(threads);
    potts::LcgSource generator;
    const long long allocations_before = allocationsOffTheTestThread();
    EXPECT_EQ(callRecord(compactArguments(model, false), rest(threads), generator), one);
    EXPECT_EQ(allocationsOffTheTestThread(), allocations_before) << "blocks allocated on the workers";
  }
  for (const bool cell_form : {false, true}) {
    potts::LcgSource generator;
    const std::vector<Array> inputs = cell_form ? cellArguments(model) : compactArguments(model, false);
    std::vector<const mxArray*> pointers;
    for (const Array& input : inputs) pointers.push_back(input.get());
    const std::vector<Array> no_steps = cells(testhost::rowVector({1, 0.5}), testhost::rowVector({0, -5}));
    for (const Array& input : no_steps) pointers.push_back(input.get());
    module_source = &generator;
    const testhost::CallResult result = testhost::call(entry, 3, pointers);
    ASSERT_FALSE(result.failed()) << result.error;
    for (const testhost::Event& event : result.events) EXPECT_NE(event.kind, testhost::Event::Kind::Call);
    EXPECT_EQ(figures(testhost::field(result.outputs[2].get(), "threads")), " 1 1");
  }
}

// The compact form's readers over the test host's arrays, to look at the
// graph and weights they make.
struct HostArrays {
  using Array = const mxArray*;
  using Sparse = potts::gateway::SparseColumns<mwIndex>;
  potts::gateway::Shape shape(Array array) const {
    return {2, static_cast<unsigned long long>(mxGetDimensions(array)[0]),
            static_cast<unsigned long long>(mxGetDimensions(array)[1])};
  }
  Sparse sparse(Array array) const {
    Sparse columns;
    columns.row_index = mxGetIr(array);
    columns.column_starts = mxGetJc(array);
    if (mxGetClassID(array) == mxLOGICAL_CLASS) {
      columns.type = potts::gateway::SparseType::kLogical;
      columns.flags = reinterpret_cast<const unsigned char*>(mxGetLogicals(array));
    } else {
      columns.type = potts::gateway::SparseType::kDouble;
      columns.values = mxGetPr(array);
    }
    return columns;
  }
};

// Node i's list, 1-based, and its weights, as "2:0.5 4:1".
std::vector<std::string> listsOf(const potts::AdjacencyList& adj, const std::vector<double>& weights) {
  std::vector<std::string> lists;
  for (std::int32_t i = 0; i < adj.numRows(); ++i) {
    std::string list;
    for (std::int32_t k = 0; k < adj[i].size(); ++k) {
      char entry[48];
      std::snprintf(entry, sizeof entry, "%s%d:%g", k > 0 ? " " : "", adj[i][k] + 1,
                    weights[(*adj.offsets())[static_cast<std::size_t>(i)] + static_cast<std::size_t>(k)]);
      list += entry;
    }
    lists.push_back(list);
  }
  return lists;
}

// A stored zero is no edge: the lists hold the nonzero entries only, in
// each column's order, as pottsGraph's do (where a 0-weight edge would change
// no result, only the lists).
TEST(GatewayCompact, TheGraphHoldsTheNonzeroEntriesInEachColumnsOrder) {
  const struct {
    const char* name;
    mxClassID class_id;
    std::vector<SparseEntry> entries;
    std::vector<std::string> lists;
  } cases[] = {
      {"doubles", mxDOUBLE_CLASS, {{1, 0, 0.5}, {0, 1, 0.5}, {3, 0, -2}, {0, 3, -2}, {3, 2, 1}, {2, 3, 1}},
       {"2:0.5 4:-2", "1:0.5", "4:1", "1:-2 3:1"}},
      {"stored zeros", mxDOUBLE_CLASS,
       {{1, 0, 0.5}, {0, 1, 0.5}, {2, 0, 0}, {0, 2, 0}, {3, 1, 0}, {2, 2, 0}, {3, 3, -0.0}},
       {"2:0.5", "1:0.5", "", ""}},
      {"logical, a false stored", mxLOGICAL_CLASS, {{1, 0, 1}, {0, 1, 1}, {2, 1, 0}, {3, 2, 1}, {2, 3, 1}},
       {"2:1", "1:1", "4:1", "3:1"}},
      {"no entries", mxDOUBLE_CLASS, {}, {"", "", "", ""}},
  };
  const HostArrays host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Array weights = testhost::sparse(c.class_id, 4, 4, c.entries);
    const potts::gateway::WeightMatrix<HostArrays> matrix = potts::gateway::readWeights(host, weights.get());
    const potts::AdjacencyList adj = potts::gateway::adjacencyOf(matrix);
    EXPECT_EQ(listsOf(adj, potts::gateway::weightsOf(matrix)), c.lists);
  }
}

}  // namespace
