#include <gtest/gtest.h>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "platform/SqlText.h"
#include "platform/StatementShape.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// The statements of the update run, written with SqlText.
std::vector<SqlText> runStatements() {
    std::vector<SqlText> built;
    built.push_back(SqlText("delete * from jtwj where 执行年月=").appendQuoted("2010.07"));
    built.push_back(SqlText("Insert into jtwj(执行年月,执行文号) Values (")
                        .appendQuoted("2010.07")
                        .append(",")
                        .appendQuoted("rize[2011]01z")
                        .append(")"));
    built.push_back(SqlText("select * from gzbd where 序号=")
                        .appendQuoted("O'Neil")
                        .append(" and 执行年月=")
                        .appendQuoted("2010.07")
                        .append("and 变化原因=")
                        .appendQuoted("津贴补贴"));
    built.push_back(SqlText("Update dab Set 津贴=")
                        .appendQuoted("1650.00")
                        .append(",合计=")
                        .appendQuoted("")
                        .append(",序号=12 Where 序号=")
                        .appendQuoted("it''s"));
    built.push_back(SqlText("select * from dab order by 序号"));
    return built;
}

}  // namespace

// A statement written with SqlText is the very text the run logs and stores, and its shape and
// values are those the connection would find in that text: both ways share one compiled
// statement and answer alike.
TEST(SqlText, TheTextAsWrittenAndTheShapeTheConnectionWouldFindInIt) {
    for (const SqlText& sql : runStatements()) {
        StatementShape found = statementShape(sql.text());
        ASSERT_TRUE(found.shared) << sql.text();
        EXPECT_EQ(sql.shape(), found.sql) << sql.text();
        EXPECT_EQ(sql.values(), found.literals) << sql.text();
    }
    EXPECT_EQ(runStatements()[1].text(),
              "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(runStatements()[3].text(),
              "Update dab Set 津贴='1650.00',合计='',序号=12 Where 序号='it''''s'");
}

TEST(SqlText, ExecutedItIsLoggedAsWrittenAndAnswersAsItsText) {
    PayrollFolder folder;
    folder.exec("INSERT INTO dab (序号,姓名) VALUES ('O''Neil','a'),('2','b')");
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    std::vector<std::string> log;
    connection.setStatementLog([&](std::string_view text) { log.emplace_back(text); });

    SqlText byKey = SqlText("select * from dab where 序号=").appendQuoted("O'Neil");
    Recordset built = connection.Execute(byKey);
    Recordset passed = connection.Execute(byKey.text());
    ASSERT_EQ(built.RecordCount(), 1);
    ASSERT_EQ(passed.RecordCount(), 1);
    EXPECT_EQ(built.Fields("姓名").toText(), "a");
    EXPECT_EQ(passed.Fields("姓名").toText(), "a");

    SqlText removal = SqlText("delete * from dab where 序号=").appendQuoted("2");
    connection.Execute(removal);
    EXPECT_EQ(folder.rows("select 序号 from dab"), std::vector<std::string>{"O'Neil"});
    EXPECT_EQ(log, (std::vector<std::string>{"select * from dab where 序号='O''Neil'",
                                             "select * from dab where 序号='O''Neil'",
                                             "delete * from dab where 序号='2'"}));

    try {
        connection.Execute(
            SqlText("Insert into nosuchtable(a) Values (").appendQuoted("1").append(")"));
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.text().find("Insert into nosuchtable(a) Values ('1')"), std::string::npos)
            << e.text();
    }
}
