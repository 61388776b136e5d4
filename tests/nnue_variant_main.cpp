// The main of the network's tests on the engine's weights read as another
// kind of inputs (unit/test_nnue.cpp): the tables built first, as the program
// does at start-up.
#include <gtest/gtest.h>

#include "core/gentables.h"

int main(int argc, char** argv)
{
    init_tables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
