#include <gtest/gtest.h>

#include <map>

#include "db/ModMainpub.h"
#include "platform/Connection.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/RecordingView.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::ChangeRecord;
using talvo::test::PayrollFolder;

namespace {

// Every person's outcome, by key.
struct Outcomes : update::RunObserver {
    std::map<std::string, update::PersonOutcome> byKey;
    void personDone(const update::PersonOutcome& p) override { byKey[p.key] = p; }
    void runEnded(const update::RunOutcome&) override {}

    long laterCorrected() const { return sum(&update::PersonOutcome::laterCorrected); }
    long laterChanged() const { return sum(&update::PersonOutcome::laterChanged); }
    long sum(int update::PersonOutcome::*field) const {
        long total = 0;
        for (const auto& [key, p] : byKey)
            total += p.*field;
        return total;
    }
};

Outcomes runOn(const PayrollFolder& folder) {
    Connection connection;
    connection.ConnectionString = ModMainpub::connectionStringFor(folder.drivePath());
    connection.Open();
    test::RecordingView view;
    Outcomes outcomes;
    update::RunOptions options;
    options.observer = &outcomes;
    update::runUpdate(connection, view, options);
    return outcomes;
}

}  // namespace

// A second run rewrites the same later records but changes none of them.
TEST(PersonStanding, ASecondRunChangesNoRecord) {
    PayrollFolder folder(false);
    sample::writeSample(folder.nativeFolder(), {.persons = 300, .seed = 7});

    Outcomes first = runOn(folder);
    EXPECT_GT(first.laterChanged(), 0);
    EXPECT_LE(first.laterChanged(), first.laterCorrected());

    Outcomes second = runOn(folder);
    EXPECT_EQ(second.byKey.size(), 300u);
    EXPECT_EQ(second.laterCorrected(), first.laterCorrected());
    EXPECT_EQ(second.laterChanged(), 0);
}

// What the report shows of a person: the category and position of the last record looked at,
// the standard amount found for them, and the later records whose values changed.
TEST(PersonStanding, TheLastRecordLookedAtGivesTheStanding) {
    PayrollFolder folder;
    auto person = [&](const std::string& key, std::vector<ChangeRecord> records) {
        folder.exec("INSERT INTO dab (序号,姓名,津贴,合计) VALUES ('" + key + "','某','0','0')");
        for (auto& r : records) {
            r.key = key;
            folder.exec(test::insertChangeRecordSql(r));
        }
    };
    // added at 2010.07, nothing later
    person("a", {{"", "调资", "2010.01", "公务员", "科员", "3000", "800", "1000", "500"}});
    // added, then a later record with another position
    person("b", {{"", "调资", "2010.01", "公务员", "科员", "3000", "800", "1000", "500"},
                 {"", "晋升", "2011.01", "公务员", "乡科级", "3500", "900", "1200", "600"}});
    // a later record without a standard amount: the standing has none
    person("c", {{"", "调资", "2010.01", "公务员", "科员", "3000", "800", "1000", "500"},
                 {"", "调资", "2011.01", "公务员", "调研员", "3500", "900", "1200", "600"}});
    // already present, a later record holding the right values already, one with other values
    person("d", {{"", "津贴补贴", "2010.07", "机关技工", "技师", "2830.00", "1030", "600", "400"},
                 {"", "调资", "2011.01", "机关技工", "技师", "2830.00", "1030", "600", "400"},
                 {"", "调资", "2012.01", "机关技工", "技师", "2900.00", "1000", "600", "400"}});
    // already present with a Null category: shown empty, the run goes on
    person("e", {{"", "津贴补贴", "2010.07", "公务员", "科员", "3000", "950", "1000", "500"}});
    folder.exec("UPDATE gzbd SET 职务类别=NULL WHERE 序号='e'");
    // no record up to 2010.07 and none later
    person("f", {});

    Outcomes outcomes = runOn(folder);
    struct Expected {
        std::string key, category, position, amount;
        int laterCorrected, laterChanged;
    } expected[] = {
        {"a", "公务员", "科员", "950", 0, 0}, {"b", "公务员", "乡科级", "1080", 1, 1},
        {"c", "公务员", "调研员", "", 0, 0},  {"d", "机关技工", "技师", "1030", 2, 1},
        {"e", "", "科员", "", 0, 0},          {"f", "", "", "", 0, 0},
    };
    ASSERT_EQ(outcomes.byKey.size(), std::size(expected));
    for (const auto& e : expected) {
        const update::PersonOutcome& p = outcomes.byKey.at(e.key);
        EXPECT_EQ(p.classification.category, e.category) << e.key;
        EXPECT_EQ(p.classification.position, e.position) << e.key;
        EXPECT_EQ(p.standardAmount, e.amount) << e.key;
        EXPECT_EQ(p.laterCorrected, e.laterCorrected) << e.key;
        EXPECT_EQ(p.laterChanged, e.laterChanged) << e.key;
    }
}
