// A table of pottsAnneal calls, made the way the host makes them, with one
// canonical text record per call, so that the Windows module (run under
// Wine) can be compared with the Linux build:
//
//   pottsAnneal_calls record <module> <record file>
//   pottsAnneal_calls compare <linux record> <windows record>
//
// On Windows the module is loaded by its file name and its mexFunction looked
// up, as MATLAB does, and its host functions come from the in-process host
// built as stand-ins for libmx.dll, libmex.dll and libut.dll. On Linux the
// gateway and the in-process host are linked in, and <module> is ignored.
// The malformed calls come from the table that the gateway's unit tests use
// too (tests/gateway_cases.h).
//
// `record` also checks that every case of the table fails with the message it
// was written for, or does not fail, so that a case cannot drift away from
// what it is meant to exercise; that a call in the cell form shows and gives
// what the compact form's call of its model before it did; and that a call
// whose host reports Ctrl-C
// (the stand-in libut says yes from a chosen question) ends at that question
// with the interrupt's error, within a second.
//
// `compare` wants the same calls with the same events and outputs. Labels and
// messages must be equal. Energies (the second output) and the figures of the
// printed lines are compared with a tolerance: MinGW links its own exp, log
// and pow statically, and they differ from glibc's in the last bit on about
// 0.1% of random inputs. Such a difference can also decide whether the
// "minEnergy" line is printed at all, when the labelling of the last stage
// ends a few ulps above the best one; the line is therefore allowed on one
// side only when its two figures agree within the tolerance.
//
// Nothing here calls rand(): on Windows the module's generator is the C
// run-time's, which the driver shares, so the driver makes its random models
// with a generator of its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/testhost/testhost.h"
#include "tests/gateway_cases.h"
#include "tests/windows/module_loader.h"

namespace {

using testhost::Array;
using testhost::cells;
using testhost::Module;

// ---- Building arguments.

// A model in the caller's terms: 1-based neighbour lists, one weight per
// neighbour, one potential per value.
struct Model {
  std::vector<std::vector<double>> adj;
  std::vector<std::vector<double>> lambda;
  std::vector<std::vector<double>> local;
};

Array rowsCell(const std::vector<std::vector<double>>& rows) {
  std::vector<Array> elements;
  for (const auto& row : rows) elements.push_back(testhost::rowVector(row));
  return testhost::rowCell(std::move(elements));
}

Array columnsCell(const std::vector<std::vector<double>>& columns) {
  std::vector<Array> elements;
  for (const auto& column : columns) elements.push_back(testhost::columnVector(column));
  return testhost::rowCell(std::move(elements));
}

// The five inputs in the caller's order.
std::vector<Array> inputs(const Model& model, const std::vector<double>& temp,
                          const std::vector<double>& burning_time) {
  return cells(rowsCell(model.adj), rowsCell(model.lambda), columnsCell(model.local),
               testhost::rowVector(temp), testhost::rowVector(burning_time));
}

enum Slot { kAdjMat, kLambda, kLocal, kTemp, kBurningTime };

// The inputs of `model` with the one at `slot` replaced.
std::vector<Array> with(Slot slot, Array replacement, const Model& model,
                        const std::vector<double>& temp = {2.0, 1.0},
                        const std::vector<double>& burning_time = {10, 10}) {
  std::vector<Array> args = inputs(model, temp, burning_time);
  args[slot] = std::move(replacement);
  return args;
}

// 1 - 2 - 3 with unequal weights and potentials.
Model threeNodePath() {
  return {{{2}, {1, 3}, {2}}, {{1.0}, {1.0, 0.5}, {0.5}}, {{0.9, 0.1}, {0.5, 0.5}, {0.2, 0.8}}};
}

// Potentials and weights are multiples of 2^-16: exact on every build, and so
// varied that two different labellings have the same energy only by rare
// coincidence. With coarse values such as eighths, exact ties between
// different labellings are common, and which of two tied labellings a build
// keeps as the best then depends on the last bits of log and pow (it did in
// one call of a thousand).
constexpr double kValueStep = 1.0 / 65536;

// A side x side 4-neighbour grid with `values` labels per node, weight
// `weight` everywhere, and potentials that favour a label by position.
Model grid(std::int32_t side, std::int32_t values, double weight) {
  Model model;
  for (std::int32_t r = 0; r < side; ++r) {
    for (std::int32_t c = 0; c < side; ++c) {
      std::vector<double> neighbours;
      if (r > 0) neighbours.push_back((r - 1) * side + c + 1);
      if (c > 0) neighbours.push_back(r * side + c);
      if (c + 1 < side) neighbours.push_back(r * side + c + 2);
      if (r + 1 < side) neighbours.push_back((r + 1) * side + c + 1);
      model.lambda.emplace_back(neighbours.size(), weight);
      model.adj.push_back(std::move(neighbours));
      std::vector<double> potentials;
      const std::int32_t favoured = (r * values / side + c) % values;
      for (std::int32_t v = 0; v < values; ++v) {
        const std::int32_t level = v == favoured ? 48000 : 8000 + 4000 * ((r + c + v) % 3);
        potentials.push_back((level + ((r * side + c) * 37 + v * 11) % 997) * kValueStep);
      }
      model.local.push_back(std::move(potentials));
    }
  }
  return model;
}

// The driver's own generator (splitmix64), for random models.
class ModelRandom {
 public:
  explicit ModelRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::int32_t below(std::int32_t bound) {
    return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_;
};

// A random connected graph (a path plus random chords), symmetric weights in
// 0 .. 2, 2 .. 4 values per node with potentials in (0, 1].
Model randomModel(ModelRandom& random) {
  const std::int32_t num_nodes = 2 + random.below(39);
  std::vector<std::vector<std::int32_t>> neighbours(static_cast<std::size_t>(num_nodes));
  std::vector<std::vector<double>> weights(static_cast<std::size_t>(num_nodes));
  auto connect = [&](std::int32_t i, std::int32_t j, double weight) {
    for (const std::int32_t n : neighbours[i])
      if (n == j) return;
    neighbours[i].push_back(j);
    neighbours[j].push_back(i);
    weights[i].push_back(weight);
    weights[j].push_back(weight);
  };
  for (std::int32_t i = 0; i + 1 < num_nodes; ++i) connect(i, i + 1, random.below(131073) * kValueStep);
  const std::int32_t chords = random.below(num_nodes + 1);
  for (std::int32_t n = 0; n < chords; ++n) {
    const std::int32_t i = random.below(num_nodes);
    const std::int32_t j = random.below(num_nodes);
    if (i != j) connect(i, j, random.below(131073) * kValueStep);
  }
  Model model;
  for (std::int32_t i = 0; i < num_nodes; ++i) {
    std::vector<double> row;
    for (const std::int32_t j : neighbours[i]) row.push_back(j + 1.0);
    model.adj.push_back(std::move(row));
    model.lambda.push_back(weights[i]);
    std::vector<double> potentials(static_cast<std::size_t>(2 + random.below(3)));
    for (double& potential : potentials) potential = (1 + random.below(65536)) * kValueStep;
    model.local.push_back(std::move(potentials));
  }
  return model;
}

// The model in the compact form: W (both ends of every edge, a weight
// each, as the lists give them; logical where asked, every weight then 1)
// and [], with local a matrix where every node has as many labels.
std::vector<Array> compactInputs(const Model& model, bool logical, const std::vector<double>& temp,
                                 const std::vector<double>& burning_time) {
  std::vector<testhost::SparseEntry> entries;
  for (std::size_t i = 0; i < model.adj.size(); ++i)
    for (std::size_t k = 0; k < model.adj[i].size(); ++k)
      entries.push_back({static_cast<mwIndex>(model.adj[i][k]) - 1, static_cast<mwIndex>(i), model.lambda[i][k]});
  const auto n = static_cast<mwSize>(model.adj.size());
  Array local = columnsCell(model.local);
  const bool same_counts = std::all_of(model.local.begin(), model.local.end(), [&](const std::vector<double>& p) {
    return p.size() == model.local.front().size();
  });
  if (same_counts && n > 0) {
    std::vector<double> matrix;
    for (const auto& potentials : model.local) matrix.insert(matrix.end(), potentials.begin(), potentials.end());
    local = testhost::doubles({static_cast<mwSize>(model.local.front().size()), n}, matrix);
  }
  return cells(testhost::sparse(logical ? mxLOGICAL_CLASS : mxDOUBLE_CLASS, n, n, std::move(entries)),
               testhost::doubles({0, 0}, {}), std::move(local), testhost::rowVector(temp),
               testhost::rowVector(burning_time));
}

// The cell form of what compactInputs gives, as pottsGraph(W) makes it:
// every list in increasing order, the weights with it.
Model sortedLists(Model model, bool logical) {
  for (std::size_t i = 0; i < model.adj.size(); ++i) {
    std::vector<std::pair<double, double>> entries;
    for (std::size_t k = 0; k < model.adj[i].size(); ++k)
      entries.push_back({model.adj[i][k], logical ? 1.0 : model.lambda[i][k]});
    std::sort(entries.begin(), entries.end());
    for (std::size_t k = 0; k < entries.size(); ++k) {
      model.adj[i][k] = entries[k].first;
      model.lambda[i][k] = entries[k].second;
    }
  }
  return model;
}

// ---- The table.

const char kInterrupted[] = "interrupted by the user";
const char kInterruptedIdentifier[] = "pottsAnneal:interrupted";
// An interrupted call must end within this many seconds of its start: a
// few pieces of steps.
constexpr double kInterruptDeadline = 1.0;

struct Case {
  std::string name;
  int nlhs;
  std::vector<Array> args;
  // The error the call must end with; empty for a call that must succeed.
  std::string expected_error;
  std::string expected_identifier = {};
  // The host's interrupt flag says yes from this question on (libut's
  // utIsInterruptPending); 0: never.
  long long interrupt_from_question = 0;
  // What the host's maxNumCompThreads answers; null: it fails.
  testhost::HostAnswer threads_answer = nullptr;
  // The call must show and give what the case before it did: the compact
  // form and the cell form of one model.
  bool same_as_previous = false;
};

// The malformed calls of the shared table, each with the error it must end
// with, and calls whose lambda takes the default.
std::vector<Case> intakeCases() {
  std::vector<Case> table;
  for (const gateway_cases::ArgumentCase& c : gateway_cases::argumentCases())
    table.push_back({c.name, c.nlhs, gateway_cases::callInputs(c), c.message});
  for (const gateway_cases::ArgumentCase& c : gateway_cases::optionCases())
    table.push_back({c.name, c.nlhs, gateway_cases::callInputs(c), c.message});
  for (const gateway_cases::ArgumentCase& c : gateway_cases::compactCases())
    table.push_back({c.name, c.nlhs, gateway_cases::callInputs(c), c.message});

  const Model path = threeNodePath();
  const std::vector<double> temp = {2.0, 1.0};
  const std::vector<double> burn = {10, 10};
  // Node 2 of three has no neighbours.
  const Model isolated = {{{3}, {}, {1}}, {{1.0}, {}, {1.0}}, {{0.5, 0.5}, {0.3, 0.7}, {0.6, 0.4}}};
  table.push_back({"lambda 0x0: default weights", 1, with(kLambda, testhost::doubles({0, 0}, {}), path), {}});
  table.push_back({"lambda numeric row: default weights", 1,
                   with(kLambda, testhost::rowVector({1, 1, 1}), path), {}});
  table.push_back({"lambda 1x0 for a node without neighbours", 1, inputs(isolated, temp, burn), {}});
  return table;
}

// Inputs whose run the records compare, and calls after errors.
std::vector<Case> runCases() {
  const Model path = threeNodePath();
  std::vector<Case> table;
  auto add = [&](std::string name, int nlhs, std::vector<Array> args) {
    table.push_back({std::move(name), nlhs, std::move(args), {}});
  };
  add("after an error: three nodes", 1, inputs(path, {2.0, 1.0}, {10, 10}));
  // Ctrl-C: a call of some ten minutes, the flag set from its third
  // question on (after three pieces of steps); then calls go on as usual.
  table.push_back({"interrupted by the user", 2,
                   inputs(grid(40, 4, 0.75), {1.0}, {2147483647.0}), kInterrupted,
                   kInterruptedIdentifier, 3});
  add("after an interrupt: three nodes", 2, inputs(path, {2.0, 1.0}, {10, 10}));
  add("no steps: the start is the result", 2, inputs(path, {1.0}, {0}));
  add("no outputs: the lines are still printed", 0, inputs(path, {3.0, 1.0}, {20, 20}));
  add("two outputs", 2, inputs(path, {3.0, 1.0, 0.5}, {20, 20, 20}));
  add("empty graph", 2, inputs(Model{}, {1.0}, {0}));
  add("empty schedule: the start value prints in full", 2, inputs(path, {}, {}));
  add("temperatures below 0.01 and -Inf are clamped", 1,
      inputs(path, {0.001, -INFINITY}, {5, 5}));
  {
    // Node 1's potentials are all 0: every labelling's energy is +Inf.
    Model zero = path;
    zero.local[0] = {0.0, 0.0};
    add("every energy +Inf", 2, inputs(zero, {2.0, 1.0}, {10, 10}));
  }
  {
    Model truncated = path;
    truncated.adj = {{2.9}, {1, 3}, {2}};
    add("values truncated toward zero", 1, inputs(truncated, {1.0, 1.0, 1.0}, {2.9, -2.9, 3}));
  }
  {
    auto args = inputs(path, {2.0, 1.0}, {10, 10});
    args[kAdjMat] = testhost::rowCell(cells(testhost::numeric(mxINT32_CLASS, {1, 1}, {2}),
                                            testhost::numeric(mxUINT8_CLASS, {1, 2}, {1, 3}),
                                            testhost::numeric(mxINT16_CLASS, {1, 1}, {2})));
    args[kLocal] = testhost::rowCell(cells(testhost::numeric(mxSINGLE_CLASS, {2, 1}, {0.75, 0.25}),
                                           testhost::columnVector({0.5, 0.5}),
                                           testhost::numeric(mxSINGLE_CLASS, {2, 1}, {0.25, 0.75})));
    args[kBurningTime] = testhost::numeric(mxINT64_CLASS, {1, 2}, {10, 10});
    add("integer and single classes read by value", 2, std::move(args));
  }
  {
    Model infinite = path;
    infinite.local[2] = {INFINITY, 0.5};
    add("an infinite potential", 2, inputs(infinite, {2.0, 1.0}, {10, 10}));
  }
  add("grid 10x10, 3 labels", 2,
      inputs(grid(10, 3, 0.5), {4, 2, 1, 0.5, 0.25, 0.1, 0.05, 0.02}, {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}));
  add("grid 40x40, 4 labels", 2,
      inputs(grid(40, 4, 0.75), {3, 1.5, 0.75, 0.3, 0.1, 0.03}, {40000, 40000, 40000, 40000, 40000, 40000}));

  // The options, and the stage record; a seeded call leaves the module's
  // generator (the C run-time's, on Windows) where it was.
  const auto withOptions = [](std::vector<Array> args, std::vector<Array> options) {
    for (Array& option : options) args.push_back(std::move(option));
    return args;
  };
  using testhost::chars;
  using testhost::scalar;
  add("seeded, with the stage record", 3,
      withOptions(inputs(grid(10, 3, 0.5), {4, 1, 0.25, 0.001}, {3000, 3000, 3000, 3000}),
                  cells(chars("Seed"), scalar(12345))));
  add("unseeded after a seeded call", 3, inputs(grid(10, 3, 0.5), {4, 1, 0.25}, {3000, 3000, 3000}));
  add("seed 4294967295, silent", 3,
      withOptions(inputs(path, {2.0, 1.0}, {10, 10}),
                  cells(chars("seed"), testhost::numeric(mxUINT32_CLASS, {1, 1}, {4294967295.0}),
                        chars("Display"), chars("off"))));
  add("a warm start", 3,
      withOptions(inputs(grid(40, 4, 0.75), {0.5, 0.2}, {20000, 20000}),
                  cells(chars("InitialLabels"), testhost::rowVector(std::vector<double>(1600, 2.0)))));
  add("a warm start and an empty schedule", 3,
      withOptions(inputs(path, {}, {}), cells(chars("InitialLabels"), testhost::columnVector({2, 1, 2}))));
  add("a 200x200 grid (two values a node draw), seeded", 3,
      withOptions(inputs(grid(200, 2, 0.6), {1.0, 0.4}, {100000, 100000}), cells(chars("Seed"), scalar(3))));
  // On threads: the moves of one, from the C run-time's rand() (read ahead,
  // its state found) and from a seed; then unseeded calls go on as after one.
  for (const double threads : {1.0, 4.0}) {
    add("a 200x200 grid, unseeded, Threads " + std::to_string(static_cast<int>(threads)), 3,
        withOptions(inputs(grid(200, 3, 0.6), {2.0, 0.7, 0.2}, {300000, 300000, 300000}),
                    cells(chars("Threads"), scalar(threads))));
    add("a 200x200 grid, seeded, Threads " + std::to_string(static_cast<int>(threads)), 3,
        withOptions(inputs(grid(200, 3, 0.6), {2.0, 0.7, 0.2}, {300000, 300000, 300000}),
                    cells(chars("Threads"), scalar(threads), chars("Seed"), scalar(5))));
    add("after a call on threads", 1, inputs(path, {2.0, 1.0}, {10, 10}));
  }
  // Without 'Threads': the host's count (the moves of one thread all the
  // same), or one thread where the host's question fails.
  const struct {
    const char* name;
    testhost::HostAnswer answer;
  } host_counts[] = {{"4", [] { return scalar(4); }}, {"failing", nullptr}};
  for (const auto& count : host_counts) {
    table.push_back({std::string("a 200x200 grid, unseeded, the host's count ") + count.name, 3,
                     inputs(grid(200, 3, 0.6), {2.0, 0.7, 0.2}, {300000, 0, 300000}), {}, {}, 0, count.answer});
    add("after a call on the host's count", 1, inputs(path, {2.0, 1.0}, {10, 10}));
  }

  // The compact form, each call followed by the cell form of its model
  // (pottsGraph's lists), which must show and give the same; the index
  // arrays are the Windows module's 32-bit ones.
  ModelRandom random(777);
  Model frustrated = randomModel(random);
  for (auto& weights : frustrated.lambda)
    for (double& weight : weights) weight -= 1.0;
  // Some edges of weight 0: stored zeros in W, which are no edge there,
  // and 0-weight entries of the lists, which change no move.
  Model zero_weights = grid(10, 3, 0.5);
  for (std::size_t i = 0; i < zero_weights.adj.size(); i += 7)
    for (std::size_t k = 0; k < zero_weights.adj[i].size(); ++k) {
      const auto j = static_cast<std::size_t>(zero_weights.adj[i][k]) - 1;
      zero_weights.lambda[i][k] = 0.0;
      for (std::size_t back = 0; back < zero_weights.adj[j].size(); ++back)
        if (static_cast<std::size_t>(zero_weights.adj[j][back]) == i + 1) zero_weights.lambda[j][back] = 0.0;
    }
  const struct {
    std::string name;
    Model model;
    bool logical;
    std::vector<double> temp, burning_time;
    std::vector<Array> (*options)();
  } compact_calls[] = {
      {"grid 10x10, 3 labels", grid(10, 3, 0.5), false, {4, 1, 0.25, 0.001}, {3000, 3000, 3000, 3000},
       [] { return cells(chars("Seed"), scalar(12345)); }},
      {"grid 40x40, 4 labels, logical", grid(40, 4, 0.75), true, {3, 0.75, 0.1}, {40000, 40000, 40000},
       [] { return cells(chars("Seed"), scalar(8), chars("Display"), chars("off")); }},
      {"a random graph, 2 to 4 labels", randomModel(random), false, {2, 0.5, 0.05}, {1500, 1500, 1500},
       [] { return cells(chars("Seed"), scalar(31)); }},
      {"a frustrated random graph", frustrated, false, {2, 0.5, 0.05}, {1500, 1500, 1500},
       [] { return cells(chars("Seed"), scalar(32)); }},
      {"edges of weight 0", zero_weights, false, {2, 0.5, 0.05}, {3000, 3000, 3000},
       [] { return cells(chars("Seed"), scalar(33)); }},
      {"a 200x200 grid on threads", grid(200, 3, 0.6), false, {2.0, 0.7, 0.2}, {300000, 300000, 300000},
       [] { return cells(chars("Threads"), scalar(4), chars("Seed"), scalar(5)); }},
      {"an empty graph", Model{}, false, {1.0}, {0}, [] { return cells(chars("Seed"), scalar(1)); }},
  };
  for (const auto& call : compact_calls) {
    add("compact: " + call.name, 3, withOptions(compactInputs(call.model, call.logical, call.temp, call.burning_time),
                                                call.options()));
    table.push_back({"cells: " + call.name, 3,
                     withOptions(inputs(sortedLists(call.model, call.logical), call.temp, call.burning_time),
                                 call.options()),
                     {}, {}, 0, nullptr, true});
  }
  add("unseeded after the compact form", 1, compactInputs(grid(10, 3, 0.5), false, {2.0, 1.0}, {500, 500}));
  return table;
}

constexpr std::int32_t kRandomCalls = 4000;

std::vector<Case> randomCases() {
  ModelRandom random(20240601);
  const double temperatures[] = {20, 8, 4, 2, 1, 0.5, 0.25, 0.1, 0.05, 0.02};
  std::vector<Case> table;
  for (std::int32_t n = 0; n < kRandomCalls; ++n) {
    const Model model = randomModel(random);
    std::vector<double> temp;
    std::vector<double> burn;
    const std::int32_t stages = 1 + random.below(6);
    std::int32_t t = random.below(4);
    for (std::int32_t s = 0; s < stages; ++s) {
      temp.push_back(temperatures[t]);
      burn.push_back(random.below(1500));
      t = std::min<std::int32_t>(t + 1 + random.below(2), 9);
    }
    std::vector<Array> args = inputs(model, temp, burn);
    // One call in four seeded; the unseeded ones continue the module's sequence.
    if (random.below(4) == 0) {
      args.push_back(testhost::chars("Seed"));
      args.push_back(testhost::scalar(random.below(1000000)));
    }
    table.push_back({"random " + std::to_string(n + 1), random.below(4), std::move(args), {}});
  }
  return table;
}

// ---- Records.

std::string escaped(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\\' || c == '"') out += {'\\', c};
    else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += hex;
    } else out += c;
  }
  return out + "\"";
}

std::string unescaped(const std::string& quoted) {
  std::string out;
  for (std::size_t n = 1; n + 1 < quoted.size(); ++n) {
    if (quoted[n] != '\\') {
      out += quoted[n];
    } else if (quoted[n + 1] == 'n') {
      out += '\n';
      ++n;
    } else if (quoted[n + 1] == 'x') {
      out += static_cast<char>(std::strtol(quoted.substr(n + 2, 2).c_str(), nullptr, 16));
      n += 3;
    } else {
      out += quoted[++n];
    }
  }
  return out;
}

// Both C libraries print finite doubles the same way with %.17g, but not
// always NaN (glibc writes "-nan" for a NaN with the sign bit set).
std::string figure(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

const char* className(mxClassID class_id) {
  switch (class_id) {
    case mxDOUBLE_CLASS: return "double";
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    default: return "other";
  }
}

void recordOutput(std::ostream& out, const std::string& slot, const mxArray* array);

// The stage record's fields, each on a line of its own.
void recordFields(std::ostream& out, const std::string& slot, const mxArray* array) {
  // Not the threads, which follow each machine's load.
  for (const char* name : {"temp", "steps", "energy", "changed"})
    recordOutput(out, slot + "." + name, testhost::field(array, name));
}

void recordOutput(std::ostream& out, std::size_t slot, const mxArray* array) {
  recordOutput(out, std::to_string(slot + 1), array);
}

void recordOutput(std::ostream& out, const std::string& slot, const mxArray* array) {
  out << "output " << slot;
  if (array == nullptr) {
    out << " unset\n";
    return;
  }
  out << ' ' << className(mxGetClassID(array)) << ' ';
  const mwSize ndims = mxGetNumberOfDimensions(array);
  const mwSize* dims = mxGetDimensions(array);
  std::size_t count = 1;
  for (mwSize d = 0; d < ndims; ++d) {
    out << (d > 0 ? "x" : "") << dims[d];
    count *= static_cast<std::size_t>(dims[d]);
  }
  out << ':';
  if (mxGetClassID(array) == mxDOUBLE_CLASS && !mxIsComplex(array) && !mxIsSparse(array)) {
    const double* values = mxGetPr(array);
    for (std::size_t n = 0; n < count; ++n) out << ' ' << figure(values[n]);
  }
  out << '\n';
  if (mxGetClassID(array) == mxSTRUCT_CLASS) recordFields(out, slot, array);
}

const char* eventName(testhost::Event::Kind kind) {
  switch (kind) {
    case testhost::Event::Kind::Warning: return "warning";
    case testhost::Event::Kind::Print: return "print";
    case testhost::Event::Kind::Error: return "error";
    case testhost::Event::Kind::Call: return "call";
    case testhost::Event::Kind::Eval: return "eval";
  }
  return "?";
}

// Runs the case and writes its record. Returns false when the call did not
// end as the case expects.
bool runCase(const Module& module, std::size_t number, const Case& c, std::ostream& out) {
  std::vector<const mxArray*> args;
  for (const Array& arg : c.args) args.push_back(arg.get());
  testhost::setInterruptFromQuestion(c.interrupt_from_question);
  testhost::setComputationalThreadsAnswer(c.threads_answer);
  const auto started = std::chrono::steady_clock::now();
  const testhost::CallResult result = testhost::call(module.entry, c.nlhs, args);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  const long long questions = testhost::interruptQuestions();
  testhost::setInterruptFromQuestion(0);
  testhost::setComputationalThreadsAnswer(nullptr);
  out << "call " << number << ' ' << c.name << " nlhs=" << c.nlhs << '\n';
  for (const testhost::Event& event : result.events)
    out << eventName(event.kind) << ' ' << escaped(event.text) << '\n';
  if (!result.error_identifier.empty()) out << "identifier " << escaped(result.error_identifier) << '\n';
  for (std::size_t slot = 0; slot < result.outputs.size(); ++slot)
    recordOutput(out, slot, result.outputs[slot].get());
  out << "discarded " << result.arrays_discarded << "\nend\n";

  bool as_expected = c.expected_error.empty()
                         ? !result.failed()
                         : result.failed() && result.error == c.expected_error &&
                               result.error_identifier == c.expected_identifier;
  if (!as_expected)
    std::fprintf(stderr, "call %zu (%s): expected %s, got %s\n", number, c.name.c_str(),
                 c.expected_error.empty() ? "success" : escaped(c.expected_error).c_str(),
                 result.failed() ? escaped(result.error).c_str() : "success");
  if (c.interrupt_from_question != 0) {
    // It ends at the question that says yes, within a second of it.
    std::printf("call %zu (%s): ended %.3f s after it began, at question %lld\n", number,
                c.name.c_str(), took.count(), questions);
    if (questions != c.interrupt_from_question || took.count() > kInterruptDeadline) {
      std::fprintf(stderr, "call %zu (%s): %lld questions, %.3f s: not stopped in time\n", number,
                   c.name.c_str(), questions, took.count());
      as_expected = false;
    }
  }
  return as_expected;
}

int record(const char* module_path, const char* record_path) {
  Module module;
  if (!loadModule(module_path, module)) return 2;
  std::ofstream out(record_path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", record_path);
    return 2;
  }
  std::size_t number = 0;
  std::size_t unexpected = 0;
  // The record of the case before, without its first line (its number and name).
  std::string previous;
  for (auto make : {intakeCases, runCases, randomCases}) {
    for (const Case& c : make()) {
      std::ostringstream record;
      if (!runCase(module, ++number, c, record)) ++unexpected;
      const std::string text = record.str();
      const std::string body = text.substr(text.find('\n') + 1);
      if (c.same_as_previous && body != previous) {
        std::fprintf(stderr, "call %zu (%s) differs from the call before it:\n%s\nagainst\n%s\n", number,
                     c.name.c_str(), body.c_str(), previous.c_str());
        ++unexpected;
      }
      previous = body;
      out << text;
    }
  }
  out.close();
  if (!unloadModule(module)) {
    std::fprintf(stderr, "the module did not unload\n");
    return 1;
  }
  std::printf("%zu calls recorded in %s, %zu not as expected\n", number, record_path, unexpected);
  return unexpected == 0 && out ? 0 : 1;
}

// ---- Comparing records.

using Call = std::vector<std::string>;  // the lines of one record, "call" to "end"

bool readCalls(const char* path, std::vector<Call>& calls) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("call ", 0) == 0) calls.emplace_back();
    if (calls.empty()) {
      std::fprintf(stderr, "%s: a line outside a call: %s\n", path, line.c_str());
      return false;
    }
    calls.back().push_back(line);
  }
  return true;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

bool parseNumber(const std::string& word, double& value) {
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return !word.empty() && *end == '\0';
}

// Relative to the figures, with one unit of the fourth decimal added for the
// printed "%.4f" figures: a last-bit difference can round them differently.
constexpr double kRelativeTolerance = 1e-9;
constexpr double kPrintedFigureTolerance = 1e-4;

bool closeEnough(double a, double b, double absolute) {
  if (a == b) return true;  // also equal infinities
  if (std::isnan(a) || std::isnan(b) || std::isinf(a) || std::isinf(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= absolute + kRelativeTolerance * std::fmax(std::fabs(a), std::fabs(b));
}

// Word by word; words that are both numbers may differ within the tolerance.
bool sameWords(const std::string& a, const std::string& b, double absolute) {
  const std::vector<std::string> left = words(a);
  const std::vector<std::string> right = words(b);
  if (left.size() != right.size()) return false;
  for (std::size_t n = 0; n < left.size(); ++n) {
    double x = 0;
    double y = 0;
    if (left[n] != right[n] &&
        !(parseNumber(left[n], x) && parseNumber(right[n], y) && closeEnough(x, y, absolute)))
      return false;
  }
  return true;
}

bool isPrint(const std::string& line) { return line.rfind("print ", 0) == 0; }
bool isLabels(const std::string& line) { return line.rfind("output 1 ", 0) == 0; }

// The words of a "minEnergy = A currEnergy = B" line, or none.
std::vector<std::string> minEnergyWords(const std::string& line) {
  if (!isPrint(line)) return {};
  std::vector<std::string> w = words(unescaped(line.substr(6)));
  if (w.size() != 6 || w[0] != "minEnergy" || w[3] != "currEnergy") return {};
  return w;
}

// A minEnergy line whose two figures agree within the tolerance: the last
// stage ended as low as the best one, up to rounding.
bool isNearTieMinEnergyLine(const std::string& line) {
  const std::vector<std::string> w = minEnergyWords(line);
  double best = 0;
  double last = 0;
  return !w.empty() && parseNumber(w[2], best) && parseNumber(w[5], last) &&
         closeEnough(best, last, kPrintedFigureTolerance);
}

enum class LineMatch { Same, Figures, Different };

// Messages and the other lines must be equal; printed figures and the
// energies of the second output may differ within the tolerance.
LineMatch compareLines(const std::string& a, const std::string& b) {
  if (a == b) return LineMatch::Same;
  if (isPrint(a) && isPrint(b))
    return sameWords(unescaped(a.substr(6)), unescaped(b.substr(6)), kPrintedFigureTolerance)
               ? LineMatch::Figures
               : LineMatch::Different;
  if (a.rfind("output ", 0) == 0 && b.rfind("output ", 0) == 0)
    return sameWords(a, b, 0.0) ? LineMatch::Figures : LineMatch::Different;
  return LineMatch::Different;
}

struct Tally {
  std::size_t calls = 0;
  std::size_t label_differences = 0;
  std::size_t other_differences = 0;
  std::size_t figure_differences = 0;
  std::size_t one_sided_min_energy_lines = 0;
};

void reportDifference(const Call& call, const std::string& linux_line, const std::string& windows_line) {
  std::fprintf(stderr, "%s\n  linux:   %s\n  windows: %s\n", call.front().c_str(), linux_line.c_str(),
               windows_line.c_str());
}

// The labels exactly; then every other line in order, with the tolerance of
// compareLines and a near-tie minEnergy line allowed on one side.
void compareCall(const Call& linux_call, const Call& windows_call, Tally& tally) {
  const std::string none;
  auto labels = [&](const Call& call) -> const std::string& {
    for (const std::string& line : call)
      if (isLabels(line)) return line;
    return none;
  };
  if (labels(linux_call) != labels(windows_call)) {
    ++tally.label_differences;
    reportDifference(linux_call, labels(linux_call), labels(windows_call));
  }

  std::size_t l = 0;
  std::size_t w = 0;
  bool figures_differ = false;
  while (true) {
    while (l < linux_call.size() && isLabels(linux_call[l])) ++l;
    while (w < windows_call.size() && isLabels(windows_call[w])) ++w;
    if (l == linux_call.size() && w == windows_call.size()) break;
    const std::string& a = l < linux_call.size() ? linux_call[l] : none;
    const std::string& b = w < windows_call.size() ? windows_call[w] : none;
    const LineMatch match = compareLines(a, b);
    if (match != LineMatch::Different) {
      figures_differ = figures_differ || match == LineMatch::Figures;
      ++l;
      ++w;
    } else if (isNearTieMinEnergyLine(a) && minEnergyWords(b).empty()) {
      ++tally.one_sided_min_energy_lines;
      ++l;
    } else if (isNearTieMinEnergyLine(b) && minEnergyWords(a).empty()) {
      ++tally.one_sided_min_energy_lines;
      ++w;
    } else {
      ++tally.other_differences;
      reportDifference(linux_call, a, b);
      return;
    }
  }
  if (figures_differ) ++tally.figure_differences;
}

int compare(const char* linux_path, const char* windows_path) {
  std::vector<Call> linux_calls;
  std::vector<Call> windows_calls;
  if (!readCalls(linux_path, linux_calls) || !readCalls(windows_path, windows_calls)) return 2;
  if (linux_calls.size() != windows_calls.size()) {
    std::fprintf(stderr, "%zu calls on Linux, %zu on Windows\n", linux_calls.size(), windows_calls.size());
    return 1;
  }
  Tally tally;
  for (std::size_t n = 0; n < linux_calls.size(); ++n) {
    ++tally.calls;
    compareCall(linux_calls[n], windows_calls[n], tally);
  }
  std::printf(
      "%zu calls compared: labels differ in %zu, other lines in %zu; figures within the tolerance "
      "but not equal in %zu; a minEnergy line of a near tie on one side only in %zu\n",
      tally.calls, tally.label_differences, tally.other_differences, tally.figure_differences,
      tally.one_sided_min_energy_lines);
  return tally.label_differences == 0 && tally.other_differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "record") == 0) return record(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: %s record <module> <record file>\n"
               "       %s compare <linux record> <windows record>\n",
               argv[0], argv[0]);
  return 2;
}
