// main of the tests: payroll files as the programs open them.
#include <gtest/gtest.h>

#include "db/PayrollProfile.h"

int main(int argc, char** argv) {
    talvo::usePayrollProfile();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
