#include <gtest/gtest.h>
#include "model/PottsMRF.h"
TEST(Smoke, Builds) { potts::AdjacencyList adj; potts::PottsMRF m(&adj); EXPECT_EQ(m.num_nodes, 0); }
