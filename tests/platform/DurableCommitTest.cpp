#include <gtest/gtest.h>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::FaultyVfs;
using talvo::test::PayrollFolder;

// A commit is durable when the journal's deletion has reached the medium: until the folder is
// synced, a pulled stick can bring the journal back and the next open undoes the whole run.
TEST(DurableCommit, TheJournalIsSyncedThenTheFileThenTheJournalsDeletionWithItsFolder) {
    PayrollFolder folder;
    FaultyVfs vfs;
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    vfs.clear();
    {
        AtomicUnit unit(connection);
        connection.Execute("Insert into jtwj(执行年月,执行文号) Values ('2010.07','n')");
        unit.commit();
    }
    const std::string file = folder.databasePath(), journal = file + "-journal";
    std::vector<std::string> seen;
    for (const auto& e : vfs.events())
        seen.push_back(e.kind == FaultyVfs::Event::Sync
                           ? "sync " + std::string(e.path == file      ? "file"
                                                   : e.path == journal ? "journal"
                                                                       : e.path)
                           : "delete " + std::string(e.path == journal ? "journal" : e.path) +
                                 (e.syncFolder ? " and sync its folder" : ""));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), "sync journal");
    EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
              (std::vector<std::string>{"sync file", "delete journal and sync its folder"}));
}
