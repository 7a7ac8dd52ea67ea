// main of the tests that need a QApplication: Qt's offscreen platform unless told otherwise, and
// payroll files as the programs open them.
#include <gtest/gtest.h>

#include <QApplication>

#include "db/PayrollProfile.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    talvo::usePayrollProfile();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
