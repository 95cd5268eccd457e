// main() of the tests without a GUI: GoogleTest, each test in a home of its
// own (see TestHomes.h).
#include <gmock/gmock.h>

#include <memory>

#include "support/TestHomes.h"

int main(int argc, char** argv) {
    auto homes = std::make_unique<TestHomes>();
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(homes.get());
    const int status = RUN_ALL_TESTS();
    ::testing::UnitTest::GetInstance()->listeners().Release(homes.get());
    return status;
}
