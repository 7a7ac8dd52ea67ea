/*
 * Checks the sample payroll generator. writeSample takes a person count and a seed and builds
 * zod.mdb, which RawDatabase opens with the program's database password. dump reads four tables
 * row by row, so two samples compare equal only if every row and its order match. The second test
 * asks gzbd for each kind of history the update has to handle. The last shows that an existing
 * zod.mdb stops the generator before any of its bytes change.
 */
#include <gtest/gtest.h>

#include "db/ModMainpub.h"
#include "platform/RuntimeError.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/TempFolder.h"
#include "tools/SampleGenerator.h"

using namespace talvo;

namespace {

// Joins the rows of jtwj, jtbt, dab and gzbd into one list. Ordering by rowid ties the result to
// the order the generator inserted rows.
std::vector<std::string> dump(const std::string& path) {
    test::RawDatabase db(path, ModMainpub::databasePassword);
    std::vector<std::string> all;
    for (const char* table : {"jtwj", "jtbt", "dab", "gzbd"})
        for (auto& row : db.rows(std::string("select * from ") + table + " order by rowid"))
            all.push_back(row);
    return all;
}

}  // namespace

// Seed 7 twice must give identical rows and seed 8 different ones, so the seed really drives the
// generated values.
TEST(SampleGenerator, TheSameSeedGivesTheSameDatabase) {
    test::TempFolder temp;
    sample::writeSample(temp / "a", {300, 7});
    sample::writeSample(temp / "b", {300, 7});
    sample::writeSample(temp / "c", {300, 8});
    EXPECT_EQ(dump(temp / "a/zod.mdb"), dump(temp / "b/zod.mdb"));
    EXPECT_NE(dump(temp / "a/zod.mdb"), dump(temp / "c/zod.mdb"));
}

TEST(SampleGenerator, HistoriesCoverWhatTheUpdateMeets) {
    test::TempFolder temp;
    auto summary = sample::writeSample(temp.path(), {1000, 1});
    EXPECT_EQ(summary.persons, 1000);
    test::RawDatabase db(summary.path, ModMainpub::databasePassword);
    auto count = [&](const std::string& where) {
        return std::stol(db.rows("select count(*) from gzbd where " + where).front());
    };
    EXPECT_EQ(db.rows("select count(*) from dab").front(), "1000");
    EXPECT_EQ(count("1"), summary.changeRecords);
    EXPECT_GT(count("执行年月<'2010.07'"), 0);
    EXPECT_GT(count("执行年月>'2010.07'"), 0);
    // Records at 2010.07 must exist both with 变化原因 津贴补贴 and with other reasons.
    EXPECT_GT(count("执行年月='2010.07' and 变化原因='津贴补贴'"), 0);
    EXPECT_GT(count("执行年月='2010.07' and 变化原因<>'津贴补贴'"), 0);
    EXPECT_GT(count("职务='' and 职务类别 in ('公务员','机关技工','机关普工')"), 0);
    EXPECT_GT(count("职务 in ('调研员','管理岗位')"), 0);
    EXPECT_GT(count("津贴补贴 is null"), 0);
    // Some persons have no record up to 2010.07, because their earliest month is later.
    EXPECT_GT(std::stol(db.rows("select count(*) from (select 序号 from gzbd group by 序号 "
                                "having min(执行年月)>'2010.07')")
                            .front()),
              0);
    // Some person has two records in the same month.
    EXPECT_GT(std::stol(db.rows("select count(*) from (select 序号,执行年月 from gzbd group by "
                                "序号,执行年月 having count(*)>1)")
                            .front()),
              0);
    EXPECT_GE(std::stol(db.rows("select count(distinct 单位编号) from dab").front()), 5);
}

TEST(SampleGenerator, NeverOverwritesAFile) {
    test::TempFolder temp;
    test::writeFileBytes(temp / "zod.mdb", "the only copy");
    EXPECT_THROW(sample::writeSample(temp.path(), {10, 1}), RuntimeError);
    EXPECT_EQ(test::readFileBytes(temp / "zod.mdb"), "the only copy");
}
