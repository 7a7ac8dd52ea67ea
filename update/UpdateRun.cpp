#include "UpdateRun.h"

#include <limits>

#include "AllowanceStandard.h"
#include "CarryForward.h"
#include "EffectiveMonth.h"
#include "db/PayrollTables.h"
#include "platform/RuntimeError.h"

namespace talvo::update {

namespace col = tables::col;

namespace {

// Where the run stood when it failed.
struct Position {
    long personsDone = 0;
    bool inPersons = false;
    std::string key, name;
};

std::string whatWasSaved(const Position& at, bool nothingSaved) {
    if (!at.inPersons)
        return "更新在写入津贴文件和标准时停止，数据库未作任何改动。";
    std::string where = "更新在第 " + std::to_string(at.personsDone + 1) + " 位人员（序号 " +
                        at.key + (at.name.empty() ? "" : "，" + at.name) + "）处停止。";
    if (nothingSaved)
        return where;
    return where + "此前 " + std::to_string(at.personsDone) +
           " 位人员的更新已保存；该人员及其后的人员未作改动。";
}

// Keeps what was done before the failure and returns the error to report.
RuntimeError stopRun(AtomicUnit& whole, const RuntimeError& failure, const Position& at) {
    bool nothingSaved = failure.transactionLost();
    RuntimeError result = failure;
    if (!nothingSaved) {
        try {
            whole.commit();
        } catch (const RuntimeError& commitFailure) {
            result = RuntimeError(failure.number(), failure.text() + "\n提交此前的更新时出错：" +
                                                        commitFailure.text());
            nothingSaved = true;
        }
    }
    RuntimeError reported(result.number(), result.text() + "\n" + whatWasSaved(at, nothingSaved));
    reported.setTransactionLost(nothingSaved);
    return reported;
}

std::string displayName(const Variant& name) {
    return name.isNull() ? std::string() : trimSpaces(name.toText());
}

}  // namespace

RunSummary runUpdate(Connection& connection, RunView& view) {
    RunContext run{connection, view.statementText()};
    RunSummary summary;
    view.showStatus();
    view.setStatus(standardStatus);

    AtomicUnit whole(connection);
    Position at;
    try {
        {
            AtomicUnit phase(connection);
            writeDocumentAndStandard(run);
            phase.commit();
        }
        Recordset persons = connection.Execute("select * from dab order by 序号");
        if (persons.RecordCount() > 0) {
            at.inPersons = true;
            view.setProgressMax(static_cast<float>(persons.RecordCount()));
            int32_t counter = 0;
            for (persons.MoveFirst(); !persons.Eof(); persons.MoveNext()) {
                at.key.clear();
                at.name = displayName(persons.Fields(col::姓名));
                at.key = trimSpaces(persons.Fields(col::序号).toText());
                view.setStatus("正在更新“" + at.name + "”的工资......");

                AtomicUnit person(connection);
                EffectiveMonthOutcome outcome = applyEffectiveMonth(run, at.key);
                CarryForwardResult later = CarryForward(run, at.key);
                person.commit();

                summary.recordsAdded += outcome == EffectiveMonthOutcome::Added;
                summary.personsWithoutStandard +=
                    outcome == EffectiveMonthOutcome::NoStandardAmount;
                summary.recordsCorrected += later.corrected;
                if (counter == std::numeric_limits<int32_t>::max())
                    throw RuntimeError(RuntimeError::Overflow, "溢出");
                ++counter;
                at.personsDone = summary.persons = counter;
                view.setProgressValue(static_cast<float>(counter));
            }
        }
    } catch (const RuntimeError& failure) {
        throw stopRun(whole, failure, at);
    }
    whole.commit();

    view.setStatus(finishedStatus);
    view.hideProgress();
    view.disableStart();
    return summary;
}

}  // namespace talvo::update
