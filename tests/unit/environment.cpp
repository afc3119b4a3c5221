// Registers the built-in predicates before any test runs, as the driver does before any
// input is read: predicate indices 0..9 belong to them.
#include <gtest/gtest.h>

#include "program/atom.hpp"

namespace {
class KespEnvironment : public testing::Environment {
  public:
    void SetUp() override { registerBuiltinPredicates(); }
};
const testing::Environment *const environment = testing::AddGlobalTestEnvironment(new KespEnvironment);
}  // namespace
