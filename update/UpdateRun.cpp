#include "UpdateRun.h"

#include <limits>
#include <optional>

#include "AllowanceStandard.h"
#include "CarryForward.h"
#include "EffectiveMonth.h"
#include "db/PayrollTables.h"
#include "platform/RuntimeError.h"
#include "report/DabRows.h"

namespace talvo::update {

namespace col = tables::col;

namespace {

// Where the run stood when it failed. Held by value: the message is made after the loop that
// knew the person has ended.
struct Position {
    enum class Phase { Standard, ReadingPersons, Person, Committing };
    Phase phase = Phase::Standard;
    std::string key, name;  // the person being updated
    long personsDone = 0;
};

std::string whatWasSaved(const Position& at, bool nothingSaved, bool dryRun) {
    constexpr const char* nothingOfTheRun = "本次更新的内容均未保存。";
    switch (at.phase) {
        case Position::Phase::Standard:
            return "更新在写入津贴文件和标准时停止，数据库未作任何改动。";
        case Position::Phase::ReadingPersons: {
            std::string where = "更新在读取人员档案时停止。";
            if (dryRun)
                return where + "这是预览，数据库未作任何改动。";
            return where +
                   (nothingSaved ? nothingOfTheRun : "津贴文件和标准已保存，人员未作改动。");
        }
        case Position::Phase::Person: {
            std::string where = "更新在第 " + std::to_string(at.personsDone + 1) +
                                " 位人员（序号 " + at.key +
                                (at.name.empty() ? "" : "，" + at.name) + "）处停止。";
            if (dryRun)
                return where + "这是预览，数据库未作任何改动。";
            if (nothingSaved)
                return where + nothingOfTheRun;
            return where + "此前 " + std::to_string(at.personsDone) +
                   " 位人员的更新已保存；该人员及其后的人员未作改动。";
        }
        case Position::Phase::Committing:
            if (dryRun)
                return "预览在结束前停止，数据库未作任何改动。";
            return std::string("更新在提交时停止。") + nothingOfTheRun;
    }
    return nothingOfTheRun;
}

std::string finishedText(const RunSummary& summary, bool dryRun) {
    if (dryRun)
        return previewFinishedStatus;
    return std::string(finishedStatus) + "津贴文件、标准和全部 " + std::to_string(summary.persons) +
           " 位人员的更新已保存。";
}

void tell(RunObserver* observer, const RunOutcome& outcome) {
    if (observer)
        observer->runEnded(outcome);
}

RunOutcome finishedOutcome(const RunSummary& summary, bool dryRun) {
    return RunOutcome{RunOutcome::Ending::Finished,
                      dryRun ? RunOutcome::Kept::Nothing : RunOutcome::Kept::Everything, "",
                      finishedText(summary, dryRun)};
}

void stopIfCancelled(RunView& view) {
    if (view.cancelRequested())
        throw RunCancelled();
}

// Keeps what was done before the failure (unless previewing or the engine dropped the
// transaction) and returns the error to report, with a last line that says where the run
// stopped and what was saved; the observer hears the same. A preview's unit is left to the
// caller.
RuntimeError stopRun(Connection& connection, std::optional<AtomicUnit>& whole,
                     const RuntimeError& failure, const Position& at, bool dryRun,
                     RunObserver* observer) {
    bool nothingSaved = dryRun || failure.transactionLost() || connection.unitDepth() == 0 ||
                        at.phase == Position::Phase::Committing;
    RuntimeError result = failure;
    if (!nothingSaved) {
        try {
            whole->commit();
        } catch (const RuntimeError& commitFailure) {
            result = RuntimeError(failure.number(), failure.text() + "\n提交此前的更新时出错：" +
                                                        commitFailure.text());
            nothingSaved = true;
        }
    }
    if (!dryRun)
        whole.reset();  // a lost transaction's rollback
    std::string saved = whatWasSaved(at, nothingSaved, dryRun);
    bool keptNothing = nothingSaved || at.phase == Position::Phase::Standard;
    tell(observer,
         RunOutcome{RunOutcome::Ending::Stopped,
                    keptNothing ? RunOutcome::Kept::Nothing : RunOutcome::Kept::Part,
                    "运行时错误 " + std::to_string(result.number()) + "：" + result.text(), saved});
    RuntimeError reported(result.number(), result.text() + "\n" + saved);
    reported.setTransactionLost(nothingSaved);
    return reported;
}

std::string textOrEmpty(const Variant& value) {
    return value.isNull() ? std::string() : value.toText();
}

// The person's dab row as the run read it: its rowid, from the report's own reading of the rows
// in the same order, and its 津贴 and 合计 as stored when the run began. A value the run's
// reading cannot give as text (a REAL infinity) is read again as its stored text: the row is
// not written before its person's turn, unless another row shares its key.
void identifyDabRow(const Recordset& persons, const Recordset& rowids, Connection& connection,
                    PersonOutcome& person) {
    person.dabRow = std::stoll(rowids.Fields("行号").toText());
    std::optional<DabRow> stored;
    auto storedValue = [&](const char* column, std::string DabRow::*value) {
        try {
            return textOrEmpty(persons.Fields(column));
        } catch (const RuntimeError&) {
            if (!stored)
                stored = readDabRow(connection, person.dabRow);
            return (*stored).*value;
        }
    };
    person.allowanceBefore = storedValue(col::津贴, &DabRow::allowance);
    person.totalBefore = storedValue(col::合计, &DabRow::total);
}

// Updates the document, the standard and every person inside the run's transaction; `at`
// follows where it stands.
void updateAll(RunContext& run, RunView& view, const RunOptions& options, RunSummary& summary,
               Position& at) {
    Connection& connection = run.connection;
    {
        AtomicUnit phase(connection);
        writeDocumentAndStandard(run);
        phase.commit();
    }
    at.phase = Position::Phase::ReadingPersons;
    Recordset persons = connection.Execute(SqlText("select * from dab order by 序号"));
    if (persons.RecordCount() == 0)
        return;
    // For the report: which row each person is, to read it back once the outcome is known.
    Recordset rowids = options.observer ? dabRowidsInRunOrder(connection) : Recordset();
    view.setProgressMax(static_cast<float>(persons.RecordCount()));
    rowids.MoveFirst();
    for (persons.MoveFirst(); !persons.Eof(); persons.MoveNext()) {
        stopIfCancelled(view);
        // Persons are counted in 32 bits: one more overflows.
        if (summary.persons == std::numeric_limits<int32_t>::max())
            throw RuntimeError(RuntimeError::Overflow, "溢出");
        at = Position{Position::Phase::Person, "", "", summary.persons};
        PersonOutcome person;
        person.name = at.name = trimSpaces(textOrEmpty(persons.Fields(col::姓名)));
        person.key = at.key = trimSpaces(persons.Fields(col::序号).storedText());
        if (!rowids.Eof()) {
            identifyDabRow(persons, rowids, connection, person);
            rowids.MoveNext();
        }
        view.setStatus("正在更新“" + person.name + "”的工资......");

        AtomicUnit unit(connection);
        applyEffectiveMonth(run, person.key, person);
        CarryForward(run, person.key, person);
        unit.commit();

        summary.recordsAdded += person.effectiveMonth == EffectiveMonthOutcome::Added;
        summary.recordsChanged += person.laterChanged;
        summary.personsWithoutStandard += !person.withoutStandard.empty();
        if (options.observer)
            options.observer->personDone(person);
        ++summary.persons;
        view.setProgressValue(static_cast<float>(summary.persons));
    }
}

}  // namespace

std::string summaryLine(const RunSummary& s) {
    return "共 " + std::to_string(s.persons) + " 人，新增记录 " + std::to_string(s.recordsAdded) +
           " 条，更正记录 " + std::to_string(s.recordsChanged) + " 条，无标准金额 " +
           std::to_string(s.personsWithoutStandard) + " 人";
}

void showRunEnd(RunView& view, bool dryRun) {
    view.setStatus(dryRun ? previewFinishedStatus : finishedStatus);
    view.hideProgress();
    view.disableStart();
}

RunSummary runUpdate(Connection& connection, std::optional<AtomicUnit>& whole, RunView& view,
                     const RunOptions& options) {
    RunSummary summary;
    Position at;
    RunContext run{connection, {}};
    try {
        stopIfCancelled(view);
        updateAll(run, view, options, summary, at);
        summary.strSQL = run.strSQL;
        stopIfCancelled(view);
        at.phase = Position::Phase::Committing;
        if (!options.dryRun) {
            whole->commit();
            whole.reset();
        }
    } catch (const RunCancelled&) {
        if (!options.dryRun)
            whole.reset();
        tell(options.observer, RunOutcome{RunOutcome::Ending::Cancelled, RunOutcome::Kept::Nothing,
                                          "", cancelledStatus});
        throw;
    } catch (const RuntimeError& failure) {
        throw stopRun(connection, whole, failure, at, options.dryRun, options.observer);
    }
    tell(options.observer, finishedOutcome(summary, options.dryRun));
    return summary;
}

RunSummary runUpdate(Connection& connection, RunView& view, const RunOptions& options) {
    view.showStatus();
    view.setStatus(standardStatus);
    std::optional<AtomicUnit> whole(std::in_place, connection);
    RunSummary summary = runUpdate(connection, whole, view, options);
    whole.reset();  // a preview's unit rolls back here
    showRunEnd(view, options.dryRun);
    return summary;
}

}  // namespace talvo::update
