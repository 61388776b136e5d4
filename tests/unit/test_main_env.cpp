#include <gtest/gtest.h>

#include "core/gentables.h"
#include "search/search.h"
#include "session/thinking.h"

// Every test runs with the tables built and the program's search telling its
// thinking to the session, as the program does at start-up.
class TablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        init_tables();
        the_search().reporter = &thinking_output();
    }
};

static ::testing::Environment* const tables_env = ::testing::AddGlobalTestEnvironment(new TablesEnvironment);
