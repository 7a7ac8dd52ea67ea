/*
 * Checks standardAlreadyApplied against the rows of jtwj. Only a row with the month 2010.07 and
 * the document rize[2011]01z counts, and surrounding spaces are ignored. On a folder holding
 * another document's row, the check turns true once runUpdate has run.
 */
#include <gtest/gtest.h>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "update/safeguard/AlreadyApplied.h"
#include "update/UpdateRun.h"

using namespace talvo;

namespace {

// Opens its own connection to the folder's database for each check.
bool appliedIn(const test::PayrollFolder& folder) {
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    return update::standardAlreadyApplied(connection);
}

}  // namespace

TEST(AlreadyApplied, OnlyThisDocumentForItsMonthCounts) {
    // The month must match as text, so 2010.7 does not count. A NULL in either column does not
    // count. A document value with quotes and an or clause inside matches nothing.
    struct Case {
        const char* rows;  // VALUES of jtwj, or "" for none
        bool applied;
    } cases[] = {
        {"", false},
        {"('2010.07','rize[2011]01z')", true},
        {"('2006.07','rize[2006]07z'),('2010.07','rize[2011]01z')", true},
        {"(' 2010.07 ','rize[2011]01z  ')", true},
        {"('2010.07','rize[2010]05z')", false},
        {"('2010.08','rize[2011]01z')", false},
        {"('2010.7','rize[2011]01z')", false},
        {"(NULL,'rize[2011]01z'),('2010.07',NULL)", false},
        {"('2010.07','rize[2011]01z'' or ''1''=''1')", false},
    };
    // Each case gets a fresh folder, so rows from earlier cases are never seen.
    for (const auto& c : cases) {
        test::PayrollFolder folder;
        // An empty rows string leaves jtwj empty.
        if (*c.rows)
            folder.exec(std::string("INSERT INTO jtwj VALUES ") + c.rows);
        EXPECT_EQ(appliedIn(folder), c.applied) << c.rows;
    }
}

TEST(AlreadyApplied, AfterARunTheFileSaysSo) {
    test::PayrollFolder folder;
    // Another document for the same month must not count before the run.
    folder.exec("INSERT INTO jtwj VALUES ('2010.07','rize[2010]05z')");
    EXPECT_FALSE(appliedIn(folder));
    {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
        connection.Open();
        test::RecordingView view;
        // The run records the applied document in jtwj, which the check then finds.
        update::runUpdate(connection, view);
    }
    EXPECT_TRUE(appliedIn(folder));
}
