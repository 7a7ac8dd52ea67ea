#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "tests/support/ReportReading.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WindowProcess.h"
#include "tools/SampleGenerator.h"

using namespace talvo;

namespace {

class WindowProcessRun : public ::testing::Test {
  protected:
    void SetUp() override {
        sample::writeSample(folder.path(), {200, 7});
        original = test::readFileBytes(database());
    }
    std::string database() const { return folder / "zod.mdb"; }
    std::string said() const { return test::readFileBytes(folder / "out"); }

    test::TempFolder folder;
    std::string original;
};

}  // namespace

// As when the session ends or the clerk's machine is shut down: the signal cancels without
// asking, the whole run is rolled back, and the program ends with 130.
TEST_F(WindowProcessRun, ASignalDuringTheRunRollsItBackAndEndsWith130) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        for (const auto& name : test::reportNames(folder.path()))
            std::filesystem::remove(folder / name);
        std::filesystem::remove(folder / "statements.fifo");
        test::WindowProcess window(folder.path(), {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(window.reachesPerson("000020")) << said();
        window.signal(sig);
        window.readToEnd();
        EXPECT_EQ(window.status(), 130) << sig << said();
        EXPECT_EQ(test::readFileBytes(database()), original) << sig;
        EXPECT_FALSE(std::filesystem::exists(database() + "-journal")) << sig;
        auto reports = test::reportNames(folder.path());
        ASSERT_EQ(reports.size(), 1u) << sig;
        EXPECT_EQ(test::outcomeOf(folder / reports.front()),
                  std::vector<std::string>{"已取消，本次更新未作任何改动。"})
            << sig;
    }
}
