#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/OtherWriter.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/RecordingView.h"
#include "tools/SampleGenerator.h"
#include "update/SafeguardedRun.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

constexpr std::time_t now = 1781000000;

// A run view that lets another program try to save at chosen moments of the run.
struct ViewWithVisitor : test::RecordingView {
    std::function<void(const std::string&)> onStatus;
    void setStatus(const std::string& caption) override {
        RecordingView::setStatus(caption);
        if (onStatus)
            onStatus(caption);
    }
};

test::PayrollState runAlone(const std::string& sampleFolder) {
    PayrollFolder folder(false);
    std::filesystem::remove(folder.databasePath());
    std::filesystem::copy_file(sampleFolder + "/zod.mdb", folder.databasePath());
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    test::RecordingView view;
    update::runWithSafeguards(connection, view, false, now);
    return test::readPayrollState(folder.databasePath());
}

}  // namespace

// Locks on a file belong to the process, and closing any descriptor of the file drops them
// all: only a program in another process can show that the run keeps the file to itself.
TEST(FileLock, AnotherProgramCannotSaveIntoTheFileAtAnyPhaseOfTheRun) {
    PayrollFolder folder(false);
    std::filesystem::remove(folder.databasePath());
    sample::writeSample(folder.nativeFolder(), {24, 5});
    const test::PayrollState expected = runAlone(folder.nativeFolder());

    std::vector<std::pair<std::string, int>> attempts;
    auto tryToSave = [&](const std::string& phase) {
        attempts.emplace_back(phase, test::writeFromAnotherProcess(folder.databasePath()));
    };
    test::FaultyVfs vfs;  // only to see the commit happen
    bool committing = false;
    vfs.onEvent([&](const test::FaultyVfs::Event& e) {
        if (e.kind == test::FaultyVfs::Event::Delete &&
            e.path == folder.databasePath() + "-journal" && !committing) {
            committing = true;
            tryToSave("at the commit, the file written and the journal not yet deleted");
        }
    });
    ViewWithVisitor view;
    int personsSeen = 0;
    view.onStatus = [&](const std::string& caption) {
        if (caption.rfind("正在更新“", 0) != 0)
            return;
        ++personsSeen;
        if (personsSeen == 1)
            tryToSave("after the backup, at the first person");
        if (personsSeen == 12)
            tryToSave("during the persons");
    };
    {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        auto result = update::runWithSafeguards(connection, view, false, now + 1);
        EXPECT_FALSE(result.backupPath.empty());
    }
    ASSERT_EQ(attempts.size(), 3u);
    for (const auto& [phase, status] : attempts)
        EXPECT_EQ(status, 5) << phase << ": 0 saved, 5 busy, 1 failed otherwise";

    test::PayrollState state = test::readPayrollState(folder.databasePath());
    EXPECT_EQ(state.integrity, "ok");
    EXPECT_EQ(state, expected);
    EXPECT_EQ(folder.value("select count(*) from jtwj where 执行年月='writer'"), "0");
    // The run's locks were what kept it out: with the run over, the same program saves.
    EXPECT_EQ(test::writeFromAnotherProcess(folder.databasePath()), 0);
}
