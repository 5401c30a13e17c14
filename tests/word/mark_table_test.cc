// The mark table against a standard map under a seeded run of sets, finds and
// erases, with enough churn to grow it and to rebuild it over its tombstones.
#include "platform/word/mark_table.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace corvane::word {
namespace {

struct Node {};
struct Value {
  int id;
};

TEST(MarkTableTest, AgreesWithAStandardMapThroughChurn) {
  std::vector<Node> nodes(3000);
  MarkTable<Node, Value> table;
  std::unordered_map<const Node*, Shared<Value>> expected;
  std::mt19937 rng(7);
  for (int step = 0; step < 200000; ++step) {
    const Node* key = &nodes[rng() % (step < 100000 ? nodes.size() : 40)];
    switch (rng() % 3) {
      case 0: {
        auto v = MakeShared<Value>(Value{step});
        table.Set(key, v);
        expected[key] = v;
        break;
      }
      case 1:
        table.Erase(key);
        expected.erase(key);
        break;
      default: {
        auto it = expected.find(key);
        ASSERT_EQ(table.Find(key), it == expected.end() ? nullptr : it->second.get()) << step;
      }
    }
    ASSERT_EQ(table.size(), expected.size()) << step;
  }
  for (const Node& n : nodes) {
    auto it = expected.find(&n);
    ASSERT_EQ(table.Find(&n), it == expected.end() ? nullptr : it->second.get());
  }
}

}  // namespace
}  // namespace corvane::word
