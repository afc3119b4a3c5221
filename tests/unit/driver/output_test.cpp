#include "driver/output.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Output, AuxiliaryPredicatesAreHidden) {
    struct Case {
        const char *name;
        bool visible;
    } cases[] = {{"p", true},      {"-p", true},   {"\"_x\"", false}, {"\"x\"", true},
                 {"@p", false},    {"^p", false},  {"_p", false},     {"#query", false},
                 {"aux#1", false}, {"auxp", true}, {"magic_p", true}};
    for (const Case &c : cases) EXPECT_EQ(isVisiblePredicate(c.name), c.visible) << c.name;
}

}  // namespace
