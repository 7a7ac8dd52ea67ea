#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tools/PayrollDatabase.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::ChangeRecord;
using talvo::test::PayrollFolder;

namespace {

// A column declared with another type than the payroll schema gives it.
struct Declared {
    std::string table, column, type;
};

// The payroll schema with some columns declared as another application declares them.
std::string schemaWith(const std::vector<Declared>& declared) {
    std::string schema = sample::payrollSchema();
    for (const auto& d : declared) {
        size_t table = schema.find("CREATE TABLE " + d.table + " (");
        size_t line = schema.find("\n    " + d.column + " ", table);
        size_t type = schema.find("TEXT", line);  // "" leaves the column untyped
        if (table == std::string::npos || line > schema.find(");", table) ||
            type > schema.find('\n', line + 1))
            throw std::logic_error("no column " + d.table + "." + d.column);
        schema.replace(type, 4, d.type);
    }
    return schema;
}

// The stored class and value of a column, to the last digit: a real is written with as many
// significant digits (15 to 17) as it takes to read back as the same number, a blob as its bytes
// in hex.
std::string stored(const std::string& column) {
    auto digits = [&](int n) { return "printf('%!." + std::to_string(n) + "g'," + column + ")"; };
    return "typeof(" + column + ")||':'||CASE WHEN typeof(" + column +
           ")='real' THEN (CASE WHEN CAST(" + digits(15) + " AS REAL)=" + column + " THEN " +
           digits(15) + " WHEN CAST(" + digits(16) + " AS REAL)=" + column + " THEN " + digits(16) +
           " ELSE " + digits(17) + " END) WHEN typeof(" + column + ")='blob' THEN hex(" + column +
           ") ELSE " + column + " END";
}

// A payroll folder whose database has its own declared types, holding one person 12 with one
// record of 2009.10 (公务员, 科员: standard 950; total 3000.00, allowance 800, post salary 1000,
// scale pay 500), and what the update run makes of it.
class DeclaredTypesRun {
  public:
    explicit DeclaredTypesRun(const std::vector<Declared>& declared) : folder_(false) {
        sample::NewPayrollDatabase(folder_.databasePath(), ModMainpub::databasePassword,
                                   schemaWith(declared));
        folder_.exec("INSERT INTO dab (序号,姓名,津贴,合计) VALUES ('12','张三','0','0')");
        folder_.exec(test::insertChangeRecordSql(
            {"12", "调资", "2009.10", "公务员", "科员", "3000.00", "800", "1000", "500"}));
    }

    void exec(const std::string& sql) { folder_.exec(sql); }

    void set(const std::string& table, const std::string& assignments) {
        if (!assignments.empty())
            folder_.exec("UPDATE " + table + " SET " + assignments);
    }

    // The error the run ended with, if any.
    std::optional<RuntimeError> run() {
        Connection connection;
        connection.ConnectionString = ModMainpub::connectionStringFor(folder_.drivePath());
        connection.Open();
        test::RecordingView view;
        try {
            update::runUpdate(connection, view);
            return std::nullopt;
        } catch (const RuntimeError& e) {
            return e;
        }
    }

    std::string added(const std::string& column) const {
        return folder_.value("select " + stored(column) + " from gzbd where 执行年月='2010.07'");
    }
    std::string source(const std::string& column) const {
        return folder_.value("select " + stored(column) + " from gzbd where 执行年月='2009.10'");
    }
    // Whether the new record's cell is the source record's, in class and value, as the engine
    // compares them (IS: a Null equals a Null; no affinity between two columns).
    bool sameAsSource(const std::string& column) const {
        return folder_.value(
                   "select count(*) from gzbd a, gzbd b where a.执行年月='2009.10' and "
                   "b.执行年月='2010.07' and typeof(a." +
                   column + ")=typeof(b." + column + ") and a." + column + " IS b." + column) ==
               "1";
    }
    std::string dab() const {
        return folder_.value("select " + stored("津贴") + "||'|'||" + stored("合计") + " from dab");
    }

  private:
    PayrollFolder folder_;
};

}  // namespace

// Each case declares some columns as another application might, stores a value in them, and runs
// the whole update: the new 2010.07 record and dab must hold what was stored, or what the
// stored value computes to, to the digit; a non-finite number stops the run naming the column
// and the person.
TEST(StoredValues, KeepWhatWasStoredWhateverTheDeclaredType) {
    const std::string unchangedDab = "text:0|text:0";
    const std::string usualDab = "text:1650.00|text:3150.00";
    struct Case {
        std::vector<Declared> declared;
        std::string gzbdSet, dabSet;  // assignments on the source record and the person
        std::string column;           // of the new record
        std::string added;            // its stored value there, "<no row>" for none
        std::string dab;              // 津贴|合计
        const char* error = nullptr;  // a text the overflow message holds, if the run stops
    } cases[] = {
        // an 8-byte REAL is a Double, in the arithmetic and in the copy
        {{{"gzbd", "合计", "REAL"}},
         "合计=123456.78",
         "",
         "合计",
         "real:123606.78",
         "text:122106.78|text:123606.78"},
        {{{"gzbd", "岗位工资", "REAL"}},
         "岗位工资=1190.4049999",
         "",
         "岗位工资",
         "real:1190.4049999",
         "text:1459.60|text:3150.00"},
        {{{"gzbd", "教护", "REAL"}}, "教护=12345.678", "", "教护", "real:12345.678", usualDab},
        {{{"gzbd", "教护", "FLOAT"}}, "教护=12345.678", "", "教护", "real:12345.678", usualDab},
        {{{"gzbd", "教护", "DOUBLE"}},
         "教护=0.1+0.2",
         "",
         "教护",
         "real:0.30000000000000004",
         usualDab},
        {{{"gzbd", "教护", "DOUBLE"}},
         "教护=123456789012345678",
         "",
         "教护",
         "real:1.2345678901234568e+17",
         usualDab},
        // SINGLE is a Single where that keeps the stored number
        {{{"gzbd", "教护", "SINGLE"}}, "教护=2.5", "", "教护", "real:2.5", usualDab},
        {{{"gzbd", "教护", "SINGLE"}}, "教护=123456.78", "", "教护", "real:123456.78", usualDab},
        // integers keep all their digits
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=1234567890123456",
         "",
         "单位编号",
         "integer:1234567890123456",
         usualDab},
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=12345678901234567",
         "",
         "单位编号",
         "integer:12345678901234567",
         usualDab},
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=123456789012345678",
         "",
         "单位编号",
         "integer:123456789012345678",
         usualDab},
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=9223372036854775807",
         "",
         "单位编号",
         "integer:9223372036854775807",
         usualDab},
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=-9223372036854775808",
         "",
         "单位编号",
         "integer:-9223372036854775808",
         usualDab},
        {{{"gzbd", "单位编号", "NUMERIC"}},
         "单位编号=1234567890123456",
         "",
         "单位编号",
         "integer:1234567890123456",
         usualDab},
        {{{"gzbd", "教护", "NUMERIC(10,3)"}}, "教护=12.345", "", "教护", "real:12.345", usualDab},
        // the person key itself
        {{{"dab", "序号", "INTEGER"}, {"gzbd", "序号", "INTEGER"}},
         "序号=123456789012345678",
         "序号=123456789012345678",
         "序号",
         "integer:123456789012345678",
         usualDab},
        // BIT: a Boolean for 0, 1 and -1 only, written back as the number stored
        {{{"gzbd", "级别", "BIT"}}, "级别=0", "", "级别", "integer:0", usualDab},
        {{{"gzbd", "级别", "BIT"}}, "级别=1", "", "级别", "integer:1", usualDab},
        {{{"gzbd", "级别", "BIT"}}, "级别=-1", "", "级别", "integer:-1", usualDab},
        {{{"gzbd", "级别", "BIT"}}, "级别=19", "", "级别", "integer:19", usualDab},
        {{{"dab", "序号", "BIT"}, {"gzbd", "序号", "BIT"}},
         "序号=1011",
         "序号=1011",
         "序号",
         "integer:1011",
         usualDab},
        // '3000.00' in a BIT column is stored as the integer 3000 (numeric affinity)
        {{{"gzbd", "合计", "BIT"}}, "合计='3000.00'", "", "合计", "integer:3150", usualDab},
        {{{"gzbd", "合计", "YESNO"}}, "合计='3000.00'", "", "合计", "integer:3150", usualDab},
        {{{"jtbt", "津贴金额", "BIT"}}, "", "", "津贴补贴", "text:950", usualDab},
        // text in a date column stays that text
        {{{"gzbd", "特殊岗位", "DATETIME"}},
         "特殊岗位='2009-01-15'",
         "",
         "特殊岗位",
         "text:2009-01-15",
         usualDab},
        {{{"gzbd", "特殊岗位", "DATE"}},
         "特殊岗位='2009-01-15 08:30:00'",
         "",
         "特殊岗位",
         "text:2009-01-15 08:30:00",
         usualDab},
        // a non-finite number stops the run at the person, naming the column
        {{{"gzbd", "教护", "DOUBLE"}}, "教护=9e999", "", "教护", "<no row>", unchangedDab, "教护"},
        {{{"gzbd", "合计", "DOUBLE"}}, "合计=-9e999", "", "合计", "<no row>", unchangedDab, "合计"},
    };
    for (const auto& c : cases) {
        std::string context = c.declared.front().table + "." + c.declared.front().column + " " +
                              c.declared.front().type + " " + c.gzbdSet;
        DeclaredTypesRun run(c.declared);
        run.set("gzbd", c.gzbdSet);
        run.set("dab", c.dabSet);
        auto error = run.run();
        if (c.error) {
            EXPECT_TRUE(error) << context;
            if (error) {
                EXPECT_EQ(error->number(), RuntimeError::Overflow) << context << error->text();
                EXPECT_NE(error->text().find(c.error), std::string::npos)
                    << context << error->text();
                EXPECT_NE(error->text().find("序号 12，张三"), std::string::npos)
                    << context << error->text();
            }
        } else {
            EXPECT_FALSE(error) << context << ": " << error->text();
        }
        EXPECT_EQ(run.added(c.column), c.added) << context;
        EXPECT_EQ(run.dab(), c.dab) << context;
    }
}

// A copied cell is written back as it was read, whatever the column's declared type: the same
// class and the same number, text or bytes. Each case also updates the person as usual, so the
// key and the totals were read right beside it.
TEST(StoredValues, ACopyHoldsWhatItsSourceHolds) {
    const std::string usualDab = "text:1650.00|text:3150.00";
    struct Case {
        std::vector<Declared> declared;
        std::string gzbdSet, dabSet;
        std::string column;
        std::string stored;  // in the source and in the copy
    } cases[] = {
        // yes/no columns: the number stored, never -1 as 1
        {{{"gzbd", "级别", "BIT"}}, "级别=-1", "", "级别", "integer:-1"},
        {{{"gzbd", "级别", "BIT"}}, "级别=0", "", "级别", "integer:0"},
        {{{"gzbd", "级别", "BIT"}}, "级别=1", "", "级别", "integer:1"},
        {{{"gzbd", "级别", "BOOLEAN"}}, "级别=-1", "", "级别", "integer:-1"},
        {{{"gzbd", "级别", "YESNO"}}, "级别=1", "", "级别", "integer:1"},
        // a yes/no key is its stored number, so the person's records are found
        {{{"dab", "序号", "BIT"}, {"gzbd", "序号", "BIT"}},
         "序号=1",
         "序号=1",
         "序号",
         "integer:1"},
        {{{"dab", "序号", "BIT"}, {"gzbd", "序号", "BIT"}},
         "序号=-1",
         "序号=-1",
         "序号",
         "integer:-1"},
        // bytes stay bytes
        {{{"gzbd", "特殊岗位", "TEXT"}}, "特殊岗位=X'FF00FE'", "", "特殊岗位", "blob:FF00FE"},
        {{{"gzbd", "特殊岗位", ""}}, "特殊岗位=X'27'", "", "特殊岗位", "blob:27"},
        {{{"gzbd", "特殊岗位", "BIT"}}, "特殊岗位=X'01'", "", "特殊岗位", "blob:01"},
        {{{"gzbd", "特殊岗位", "TEXT"}}, "特殊岗位=X''", "", "特殊岗位", "blob:"},
        // reals at the edges of the range, and one the engine reads off from its shortest text
        {{{"gzbd", "教护", "REAL"}},
         "教护=1.7976931348623157e308",
         "",
         "教护",
         "real:1.7976931348623157e+308"},
        {{{"gzbd", "教护", "DOUBLE"}},
         "教护=-1.7976931348623157e308",
         "",
         "教护",
         "real:-1.7976931348623157e+308"},
        {{{"gzbd", "教护", "REAL"}},
         "教护=4.9406564584124654e-324",
         "",
         "教护",
         "real:4.94065645841247e-324"},
        {{{"gzbd", "教护", "REAL"}},
         "教护=2.2250738585072014e-308",
         "",
         "教护",
         "real:2.2250738585072014e-308"},
        {{{"gzbd", "教护", "REAL"}},
         "教护=275193213.0/2147483648.0",  // 0.1281468258239329 exactly
         "",
         "教护",
         "real:0.12814682582393289"},
        {{{"gzbd", "教护", "REAL"}},
         "教护=794393149.0/4398046511104.0",
         "",
         "教护",
         "real:0.00018062409003505309"},
        {{{"gzbd", "教护", ""}}, "教护=3.0", "", "教护", "real:3.0"},
        {{{"gzbd", "教护", ""}},
         "教护=1.7976931348623157e308",
         "",
         "教护",
         "real:1.7976931348623157e+308"},
        // a single keeps its digits
        {{{"gzbd", "教护", "SINGLE"}}, "教护=0.1", "", "教护", "real:0.1"},
        // whole numbers of every size, in typed and untyped columns
        {{{"gzbd", "单位编号", ""}},
         "单位编号=9223372036854775807",
         "",
         "单位编号",
         "integer:9223372036854775807"},
        {{{"gzbd", "单位编号", ""}},
         "单位编号=-9223372036854775808",
         "",
         "单位编号",
         "integer:-9223372036854775808"},
        {{{"gzbd", "单位编号", "SMALLINT"}}, "单位编号=40000", "", "单位编号", "integer:40000"},
        {{{"gzbd", "单位编号", "INTEGER"}},
         "单位编号=3000000000",
         "",
         "单位编号",
         "integer:3000000000"},
        {{{"gzbd", "单位编号", "DECIMAL"}},
         "单位编号=-9223372036854775808",
         "",
         "单位编号",
         "integer:-9223372036854775808"},
        // text in a date column stays that text
        {{{"gzbd", "特殊岗位", "DATETIME"}},
         "特殊岗位='01/15/2009'",
         "",
         "特殊岗位",
         "text:01/15/2009"},
        // bytes of a byte column
        {{{"gzbd", "档次", "BYTE"}}, "档次=200", "", "档次", "integer:200"},
        {{{"gzbd", "档次", "TINYINT"}}, "档次=0", "", "档次", "integer:0"},
        {{{"gzbd", "档次", "BYTE"}}, "档次=300", "", "档次", "integer:300"},
    };
    for (const auto& c : cases) {
        std::string context = c.declared.front().table + "." + c.declared.front().column + " " +
                              c.declared.front().type + " " + c.gzbdSet;
        DeclaredTypesRun run(c.declared);
        run.set("gzbd", c.gzbdSet);
        run.set("dab", c.dabSet);
        auto error = run.run();
        EXPECT_FALSE(error) << context << ": " << error->text();
        EXPECT_EQ(run.source(c.column), c.stored) << context;
        EXPECT_EQ(run.added(c.column), run.source(c.column)) << context;
        EXPECT_TRUE(run.sameAsSource(c.column)) << context;
        EXPECT_EQ(run.dab(), usualDab) << context;
    }
}

// A value the calculation cannot take stops the run at that person with the classic error,
// naming the field, and nothing of the person is written. A finite number stored in the history
// orders the records by its own value, whatever its size.
TEST(StoredValues, AValueTheCalculationCannotTakeStopsAtThePerson) {
    const std::string unchangedDab = "text:0|text:0";
    // An earlier record of the person, before the one the calculation uses.
    const std::string earlier = test::insertChangeRecordSql(
        {"12", "调资", "2008.01", "公务员", "科员", "100.00", "80", "10", "10"});
    struct Case {
        std::vector<Declared> declared;
        std::string extra;    // a statement before the run
        std::string gzbdSet;  // on the record the calculation uses
        int error;            // 0: the run goes through
        const char* named;    // what the message names
        std::string dab;
    } cases[] = {
        // no total to recompute from: invalid use of Null, never 0
        {{}, "", "合计=NULL", RuntimeError::InvalidUseOfNull, "合计", unchangedDab},
        {{{"gzbd", "合计", "REAL"}},
         "",
         "合计=NULL",
         RuntimeError::InvalidUseOfNull,
         "合计",
         unchangedDab},
        // a text past the range of numbers
        {{}, "", "合计='1e999'", RuntimeError::Overflow, "合计", unchangedDab},
        {{}, "", "津贴补贴='-1e999'", RuntimeError::Overflow, "津贴补贴", unchangedDab},
        {{}, "", "岗位工资='9e400'", RuntimeError::Overflow, "岗位工资", unchangedDab},
        // the largest finite numbers, in records that only order the history
        {{{"gzbd", "合计", "REAL"}},
         earlier,
         "合计=CASE 执行年月 WHEN '2008.01' THEN 1.7976931348623157e308 ELSE 3000 END",
         0,
         "",
         "text:1650.00|text:3150.00"},
        {{{"gzbd", "合计", ""}},
         earlier,
         "合计=CASE 执行年月 WHEN '2008.01' THEN -1.7976931348623157e308 ELSE '3000.00' END",
         0,
         "",
         "text:1650.00|text:3150.00"},
        // the largest finite total itself: its money value lies past the range
        {{{"gzbd", "合计", "REAL"}},
         "",
         "合计=1.7976931348623157e308",
         RuntimeError::Overflow,
         "合计",
         unchangedDab},
    };
    for (const auto& c : cases) {
        std::string context = c.gzbdSet + (c.declared.empty() ? "" : " " + c.declared.front().type);
        DeclaredTypesRun run(c.declared);
        if (!c.extra.empty())
            run.exec(c.extra);
        run.set("gzbd", c.gzbdSet);
        auto error = run.run();
        if (c.error) {
            EXPECT_TRUE(error) << context;
            if (error) {
                EXPECT_EQ(error->number(), c.error) << context << ": " << error->text();
                EXPECT_NE(error->text().find(c.named), std::string::npos)
                    << context << ": " << error->text();
                EXPECT_NE(error->text().find("序号 12，张三"), std::string::npos)
                    << context << ": " << error->text();
            }
            EXPECT_EQ(run.added("序号"), "<no row>") << context;
        } else {
            EXPECT_FALSE(error) << context << ": " << error->text();
        }
        EXPECT_EQ(run.dab(), c.dab) << context;
    }
}
