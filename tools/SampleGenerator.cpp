/*
 * Writes a sample payroll database whose rows depend only on the seed and the person count.
 * writeSample creates zod.mdb through NewPayrollDatabase and, in one transaction, adds fixed jtwj
 * and jtbt rows. For each person it then draws unit, category, position, name, grade and pay from
 * a single Random, writes a gzbd change history and finally a dab row built from the last record.
 * Every value comes from that one generator in a fixed order, so adding, removing or reordering a
 * draw changes every person after it.
 */
#include "SampleGenerator.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "PayrollDatabase.h"
#include "db/ModMainpub.h"
#include "platform/RuntimeError.h"
#include "platform/Statement.h"
#include "platform/Variant.h"

namespace talvo::sample {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must be positive; the result lies in 0..n-1.
    long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }
    // True for rolls 0..percent-1 out of 0..99, so chance(30) holds for 30 of the 100 values.
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(static_cast<long>(items.size()))];
    }

  private:
    uint64_t state_;
};

// postSalary is the 岗位工资 written for every record of the position and counted in its total; weight
// is relative within the category.
struct Weighted {
    const char* position;
    int weight;
    int postSalary;
};

// The category weights add up to 100, the range pickCategory rolls in.
struct Category {
    const char* name;
    int weight;
    std::vector<Weighted> positions;
};

// Positions of the standard, the trainee periods (an empty position) and a few outside it.
const std::vector<Category> categories = {
    {"公务员",
     70,
     {{"科员", 30, 590},
      {"办事员", 14, 550},
      {"副乡科级", 14, 640},
      {"乡科级", 14, 700},
      {"副县处级", 8, 830},
      {"县处级", 5, 940},
      {"副厅局级", 2, 1160},
      {"厅局级", 1, 1290},
      {"", 6, 500},
      {"调研员", 3, 900},
      {"科员 ", 3, 590}}},
    {"机关技工",
     18,
     {{"高级技师", 2, 700},
      {"技师", 4, 640},
      {"高级工", 5, 600},
      {"中级工", 4, 560},
      {"初级工", 3, 530},
      {"", 2, 480}}},
    {"机关普工", 9, {{"普工", 8, 520}, {"", 2, 470}}},
    {"事业人员", 3, {{"管理岗位", 1, 600}}},
};

const std::vector<std::pair<const char*, const char*>> units = {
    {"0101", "澄岚市财政局"}, {"0102", "澄岚市教育局"},    {"0103", "澄岚市人事局"},
    {"0104", "澄岚市公安局"}, {"0105", "澄岚市卫生局"},    {"0106", "澄岚市统计局"},
    {"0107", "澄岚市档案局"}, {"0108", "澄岚市机关事务局"}};

const std::vector<std::string> surnames = {"王", "李", "张", "刘", "陈", "杨", "黄",
                                           "赵", "吴", "周", "徐", "孙", "马", "朱",
                                           "胡", "郭", "何", "林", "罗", "高"};
const std::vector<std::string> givenNames = {
    "伟", "芳", "娜", "敏",   "静", "丽", "强",   "磊",   "军",   "洋",   "勇",   "艳", "杰", "娟",
    "涛", "明", "超", "秀英", "华", "平", "建国", "桂兰", "志强", "海燕", "晓东", "文", "斌", "红"};
const std::vector<std::string> grades = {"二十六级", "二十五级", "二十四级", "二十三级",
                                         "二十二级", "二十一级", "二十级",   "十九级",
                                         "十八级",   "十七级",   "十六级"};
const std::vector<std::string> reasons = {"正常晋升", "调资", "职务变动", "套改", "年度考核"};

// Subtracts weights from a roll in 0..99 until it goes negative: roll 85 leaves 15 after 公务员 and
// -3 after 机关技工, which is picked.
const Category& pickCategory(Random& rng) {
    long roll = rng.below(100);
    for (const auto& c : categories)
        if ((roll -= c.weight) < 0)
            return c;
    return categories.front();
}

// Same walk over the position weights: in 机关普工 (total 10), roll 8 reaches exactly 0 after 普工, not
// below it, so the empty position is picked.
const Weighted& pickPosition(Random& rng, const Category& category) {
    int total = 0;
    for (const auto& p : category.positions)
        total += p.weight;
    long roll = rng.below(total);
    for (const auto& p : category.positions)
        if ((roll -= p.weight) < 0)
            return p;
    return category.positions.front();
}

// Index 53 gives year 2010 and month 6, so "2010.06"; the zero pad keeps every month at two
// digits.
std::string monthText(int index) {  // 0 = 2006.01
    int year = 2006 + index / 12, month = index % 12 + 1;
    return std::to_string(year) + "." + (month < 10 ? "0" : "") + std::to_string(month);
}

constexpr int july2010 = (2010 - 2006) * 12 + 6;
constexpr int months = 7 * 12;  // 2006.01 .. 2012.12

// Amounts as the payroll application keeps them: sometimes "800", sometimes "800.00".
std::string amountText(Random& rng, double value) {
    return rng.chance(30) ? numberText(value) : moneyText(value);
}

// Returns 2 to 6 distinct month indices in ascending order, since the set sorts and drops repeats.
// In 6 of 100 cases all of them lie in 55..83, after July 2010; otherwise they lie in 0..83, and
// in 4 of 100 of those cases the last month is repeated.
std::vector<int> historyMonths(Random& rng) {
    std::set<int> chosen;
    int count = 2 + static_cast<int>(rng.below(5));
    bool onlyLater = rng.chance(6);
    while (static_cast<int>(chosen.size()) < count) {
        int m = onlyLater ? july2010 + 1 + static_cast<int>(rng.below(months - july2010 - 1))
                          : static_cast<int>(rng.below(months));
        chosen.insert(m);
    }
    std::vector<int> result(chosen.begin(), chosen.end());
    if (!onlyLater && rng.chance(4))
        result.push_back(result.back());  // two records in one month
    return result;
}

}  // namespace

SampleSummary writeSample(const std::string& folder, const SampleOptions& options) {
    std::filesystem::create_directories(folder);
    SampleSummary summary;
    summary.path = (std::filesystem::path(folder) / "zod.mdb").string();
    // Throws when zod.mdb already exists, so a sample is written only into a folder without one.
    NewPayrollDatabase db(summary.path, ModMainpub::databasePassword);
    // All rows go into one transaction, which COMMIT ends after the last person.
    db.exec("BEGIN");
    db.exec("INSERT INTO jtwj VALUES ('2006.07','rize[2006]07z')");
    db.exec(
        "INSERT INTO jtbt VALUES "
        "('2006.07','公务员','科员','600'),('2006.07','公务员','办事员','560')");
    {
        Statement person(db.handle(), "INSERT INTO dab VALUES (?,?,?,?,?,?,?)");
        Statement change(
            db.handle(),
            "INSERT INTO gzbd (序号,单位编号,所属单位,变化原因,执行年月,职务类别,职务,非领导,"
            "特殊岗位,级别,档次,岗位工资,薪级工资,教护,房贴,津贴补贴,特殊津贴1,特殊津贴2,"
            "特殊津贴3,边远津贴,合计,月增资,审批年月) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        Random rng(options.seed);
        for (long n = 1; n <= options.persons; ++n) {
            char key[24];
            // The person key is zero-padded to six digits, so person 42 is "000042"; it links the
            // gzbd rows to the dab row.
            std::snprintf(key, sizeof key, "%06ld", n);
            const auto& unit = rng.pick(units);
            const Category& category = pickCategory(rng);
            const Weighted& position = pickPosition(rng, category);
            std::string name = rng.pick(surnames) + rng.pick(givenNames);
            std::string grade = rng.pick(grades);
            // scalePay is 300..890, housing 100..290 and allowance 500..1090, each in steps of 10.
            double scalePay = 300 + 10 * rng.below(60);
            double housing = 100 + 10 * rng.below(20);
            double allowance = 500 + 10 * rng.below(60);
            double remote = rng.chance(10) ? 50 : 0;
            double previousTotal = 0;
            // One person in ten gets a 2010.07 record whose reason is 津贴补贴.
            bool hasEffectiveRecord = rng.chance(10);

            std::vector<int> history = historyMonths(rng);
            if (hasEffectiveRecord) {
                // If July 2010 was already drawn, there are two records that month; stable_sort
                // keeps the drawn one first, and effectiveWritten gives 津贴补贴 to that one only.
                history.push_back(july2010);
                std::stable_sort(history.begin(), history.end());
            }
            bool effectiveWritten = false;
            double lastTotal = 0, lastBase = 0;
            for (int month : history) {
                bool effective = hasEffectiveRecord && month == july2010 && !effectiveWritten;
                if (effective)
                    effectiveWritten = true;
                // scalePay rises by 0 to 30 before each record.
                scalePay += 10 * rng.below(4);
                double post = position.postSalary;
                bool nullAllowance = rng.chance(2);
                // In 2 of 100 records the allowance column stays NULL and the total leaves the
                // allowance out.
                double total = post + scalePay + housing + (nullAllowance ? 0 : allowance) + remote;
                // This is drawn even when the column stays NULL, so the count of draws per record,
                // and with it every later value, does not depend on nullAllowance.
                std::string allowanceText = amountText(rng, allowance);
                change.bindText(1, key);
                change.bindText(2, unit.first);
                change.bindText(3, unit.second);
                change.bindText(4, effective ? "津贴补贴" : rng.pick(reasons));
                change.bindText(5, monthText(month));
                change.bindText(6, category.name);
                change.bindText(7, position.position);
                change.bindText(8, "");
                change.bindText(9, "");
                change.bindText(10, grade);
                change.bindText(11, std::to_string(1 + rng.below(8)));
                change.bindText(12, amountText(rng, post));
                change.bindText(13, amountText(rng, scalePay));
                change.bindText(14, "0");
                change.bindText(15, amountText(rng, housing));
                if (nullAllowance)
                    change.bindNull(16);
                else
                    change.bindText(16, allowanceText);
                change.bindText(17, "0");
                change.bindText(18, "0");
                change.bindText(19, "0");
                change.bindText(20, numberText(remote));
                change.bindText(21, moneyText(total));
                // 月增资 is the change from the previous record's total, and 0 for the first record:
                // totals of 2000 and then 2030 give 30 on the second.
                change.bindText(22, moneyText(previousTotal ? total - previousTotal : 0));
                change.bindText(23, monthText(month));
                change.run();
                ++summary.changeRecords;
                previousTotal = total;
                lastTotal = total;
                lastBase = post + scalePay;
                allowance += 10 * rng.below(3);
            }
            person.bindText(1, key);
            person.bindText(2, name);
            person.bindText(3, rng.chance(50) ? "男" : "女");
            person.bindText(4, unit.first);
            person.bindText(5, unit.second);
            // lastTotal minus lastBase is the last record's housing, allowance (0 when NULL) and
            // remote pay, stored beside the total.
            person.bindText(6, moneyText(lastTotal - lastBase));
            person.bindText(7, moneyText(lastTotal));
            person.run();
            ++summary.persons;
        }
    }
    db.exec("COMMIT");
    return summary;
}

}  // namespace talvo::sample
