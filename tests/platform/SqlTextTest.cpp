/*
 * Tests SqlText, which builds a statement as text while keeping a shape with a ? for each quoted
 * value and the values apart. runStatements builds the update run's statements, and the first test
 * compares their shapes, values and texts. The second test checks that numbers and bytes reach the
 * file as typed values while the log shows their literals. The third checks that executing a
 * SqlText logs and answers exactly as executing its text, including in an error message.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "platform/SqlText.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::PayrollFolder;

namespace {

// The statements of the update run, written with SqlText.
std::vector<SqlText> runStatements() {
    std::vector<SqlText> built;
    // Each appendQuoted puts the value in the text between quotes and in values() as given; append
    // adds text only, with no space of its own.
    built.push_back(SqlText("delete * from jtwj where 执行年月=").appendQuoted("2010.07"));
    built.push_back(SqlText("Insert into jtwj(执行年月,执行文号) Values (")
                        .appendQuoted("2010.07")
                        .append(",")
                        .appendQuoted("rize[2011]01z")
                        .append(")"));
    // There is no space before and, so the shape holds ?and, which the first test expects.
    built.push_back(SqlText("select * from gzbd where 序号=")
                        .appendQuoted("O'Neil")
                        .append(" and 执行年月=")
                        .appendQuoted("2010.07")
                        .append("and 变化原因=")
                        .appendQuoted("津贴补贴"));
    // appendQuoted("") still adds a parameter, whose value is the empty string. it''s is kept as
    // given in values(), but each quote is doubled in the text, giving 'it''''s'.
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

// A statement written with SqlText is the very text the run logs and stores; its shape holds a
// parameter where the text holds each value, and the values are those between the quotes.
TEST(SqlText, TheTextAsWrittenAndItsShapeWithTheValuesApart) {
    const std::vector<SqlText> built = runStatements();
    struct Expected {
        const char* shape;
        std::vector<BoundValue> values;
    } expected[] = {
        {"delete * from jtwj where 执行年月=?", {std::string("2010.07")}},
        {"Insert into jtwj(执行年月,执行文号) Values (?,?)",
         {std::string("2010.07"), std::string("rize[2011]01z")}},
        {"select * from gzbd where 序号=? and 执行年月=?and 变化原因=?",
         {std::string("O'Neil"), std::string("2010.07"), std::string("津贴补贴")}},
        {"Update dab Set 津贴=?,合计=?,序号=12 Where 序号=?",
         {std::string("1650.00"), std::string(""), std::string("it''s")}},
        {"select * from dab order by 序号", {}},
    };
    ASSERT_EQ(built.size(), std::size(expected));
    for (size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(built[i].shape(), expected[i].shape) << built[i].text();
        EXPECT_EQ(built[i].values(), expected[i].values) << built[i].text();
    }
    // Each quoted value shows up in the text between single quotes, so the text can be logged and
    // stored as written.
    EXPECT_EQ(built[1].text(),
              "Insert into jtwj(执行年月,执行文号) Values ('2010.07','rize[2011]01z')");
    EXPECT_EQ(built[3].text(),
              "Update dab Set 津贴='1650.00',合计='',序号=12 Where 序号='it''''s'");
}

// Numbers and bytes are logged as their literals and stored as the values themselves: the
// engine never reads them back from the text.
TEST(SqlText, NumbersAndBytesAreStoredAsTheValuesHeld) {
    PayrollFolder folder;
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    std::vector<std::string> log;
    connection.setStatementLog([&](std::string_view text) { log.emplace_back(text); });

    const double misread = 0.1281468258239329;  // the engine reads its shortest text one off
    folder.exec("CREATE TABLE kinds (i, r, b)");
    // The int64 minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does
    // not fit an int64 literal before negation.
    connection.Execute(SqlText("Insert into kinds(i,r,b) Values (")
                           .appendNumber(std::int64_t{-9223372036854775807 - 1})
                           .append(",")
                           .appendNumber(misread, "0.1281468258239329")
                           .append(",")
                           .appendBlob(std::string("\0\xff", 2))
                           .append(")"));
    // The log shows the literal given to appendNumber and the bytes as hex X'00FF', while the file
    // gets the values themselves.
    EXPECT_EQ(log.back(),
              "Insert into kinds(i,r,b) Values (-9223372036854775808,0.1281468258239329,X'00FF')");
    // typeof shows the integer, real and blob storage classes, so no value went in as text.
    EXPECT_EQ(folder.value("select typeof(i)||':'||i||'|'||typeof(r)||'|'||typeof(b)||':'||hex(b)"
                           " from kinds"),
              "integer:-9223372036854775808|real|blob:00FF");
    Recordset stored = connection.Execute(std::string("select r from kinds"));
    // Exact equality with misread shows the double was bound rather than parsed back from its
    // literal.
    EXPECT_EQ(stored.Fields("r").toDouble(), misread);
}

TEST(SqlText, ExecutedItIsLoggedAsWrittenAndAnswersAsItsText) {
    PayrollFolder folder;
    folder.exec("INSERT INTO dab (序号,姓名) VALUES ('O''Neil','a'),('2','b')");
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    std::vector<std::string> log;
    connection.setStatementLog([&](std::string_view text) { log.emplace_back(text); });

    // O'Neil was inserted above with a doubled quote, and appendQuoted doubles it again in the
    // text, so the lookup matches that row.
    SqlText byKey = SqlText("select * from dab where 序号=").appendQuoted("O'Neil");
    Recordset built = connection.Execute(byKey);
    // The same statement passed as its text must find the same row and be logged identically, as
    // the log check below shows.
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
        // The error for a built statement quotes its text with the values in place, not its shape.
        connection.Execute(
            SqlText("Insert into nosuchtable(a) Values (").appendQuoted("1").append(")"));
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.text().find("Insert into nosuchtable(a) Values ('1')"), std::string::npos)
            << e.text();
    }
}
