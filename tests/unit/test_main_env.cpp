#include <gtest/gtest.h>

#include "core/gentables.h"

// Every test runs with the tables built, as the program does at start-up.
class TablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { init_tables(); }
};

static ::testing::Environment* const tables_env = ::testing::AddGlobalTestEnvironment(new TablesEnvironment);
