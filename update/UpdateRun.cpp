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

// A preview keeps every changed page in memory, so that its rollback leaves the file's bytes
// as they were.
class NoSpillDuringPreview {
  public:
    NoSpillDuringPreview(Connection& connection, bool preview)
        : connection_(connection), preview_(preview) {
        if (preview_)
            connection_.setCacheSpill(false);
    }
    ~NoSpillDuringPreview() {
        if (!preview_)
            return;
        try {
            connection_.setCacheSpill(true);
        } catch (...) {
        }
    }

  private:
    Connection& connection_;
    bool preview_;
};

// Where the run stood when it failed.
struct Position {
    bool standardWritten = false;
    const PersonOutcome* person = nullptr;  // the one being updated, if any
    long personsDone = 0;
};

std::string whatWasSaved(const Position& at, bool nothingSaved, bool dryRun) {
    if (!at.standardWritten)
        return "更新在写入津贴文件和标准时停止，数据库未作任何改动。";
    if (!at.person) {
        std::string where = "更新在读取人员档案时停止。";
        if (dryRun)
            return where + "这是预览，数据库未作任何改动。";
        return nothingSaved ? where : where + "津贴文件和标准已保存，人员未作改动。";
    }
    const PersonOutcome& p = *at.person;
    std::string where = "更新在第 " + std::to_string(at.personsDone + 1) + " 位人员（序号 " +
                        p.key + (p.name.empty() ? "" : "，" + p.name) + "）处停止。";
    if (dryRun)
        return where + "这是预览，数据库未作任何改动。";
    if (nothingSaved)
        return where;
    return where + "此前 " + std::to_string(at.personsDone) +
           " 位人员的更新已保存；该人员及其后的人员未作改动。";
}

// Keeps what was done before the failure (unless previewing) and returns the error to report;
// `where` gets its last line, where the run stopped and what was saved.
RuntimeError stopRun(AtomicUnit& whole, const RuntimeError& failure, const Position& at,
                     bool dryRun, std::string& where) {
    bool nothingSaved = failure.transactionLost() || dryRun;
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
    where = whatWasSaved(at, nothingSaved, dryRun);
    RuntimeError reported(result.number(), result.text() + "\n" + where);
    reported.setTransactionLost(nothingSaved);
    return reported;
}

std::string textOrEmpty(const Variant& value) {
    return value.isNull() ? std::string() : value.toText();
}

}  // namespace

RunSummary runUpdate(Connection& connection, RunView& view, const RunOptions& options) {
    RunContext run{connection, view.statementText()};
    RunSummary summary;
    view.showStatus();
    view.setStatus(standardStatus);

    NoSpillDuringPreview noSpill(connection, options.dryRun);
    AtomicUnit whole(connection);
    if (options.beforeFirstWrite)
        options.beforeFirstWrite();
    Position at;
    try {
        {
            AtomicUnit phase(connection);
            writeDocumentAndStandard(run);
            phase.commit();
        }
        at.standardWritten = true;
        Recordset persons = connection.Execute("select * from dab order by 序号");
        if (persons.RecordCount() > 0) {
            view.setProgressMax(static_cast<float>(persons.RecordCount()));
            for (persons.MoveFirst(); !persons.Eof(); persons.MoveNext()) {
                PersonOutcome person;
                at.person = &person;
                person.name = trimSpaces(textOrEmpty(persons.Fields(col::姓名)));
                person.key = trimSpaces(persons.Fields(col::序号).toText());
                person.allowanceBefore = person.allowanceAfter =
                    textOrEmpty(persons.Fields(col::津贴));
                person.totalBefore = person.totalAfter = textOrEmpty(persons.Fields(col::合计));
                view.setStatus("正在更新“" + person.name + "”的工资......");

                AtomicUnit unit(connection);
                applyEffectiveMonth(run, person.key, person);
                CarryForward(run, person.key, person);
                unit.commit();

                summary.recordsAdded += person.effectiveMonth == EffectiveMonthOutcome::Added;
                summary.recordsCorrected += person.laterCorrected;
                summary.personsWithoutStandard += !person.withoutStandard.empty();
                if (options.observer)
                    options.observer->personDone(person);
                // Persons are counted in 32 bits: one more overflows.
                if (summary.persons == std::numeric_limits<int32_t>::max())
                    throw RuntimeError(RuntimeError::Overflow, "溢出");
                ++summary.persons;
                at.person = nullptr;
                view.setProgressValue(static_cast<float>(summary.persons));
            }
        }
    } catch (const RuntimeError& failure) {
        at.personsDone = summary.persons;
        std::string where;
        RuntimeError reported = stopRun(whole, failure, at, options.dryRun, where);
        if (options.observer)
            options.observer->runStopped(where);
        throw reported;
    }
    if (!options.dryRun)
        whole.commit();  // a preview's unit rolls back as it goes
    if (options.observer)
        options.observer->runFinished();

    view.setStatus(options.dryRun ? previewFinishedStatus : finishedStatus);
    view.hideProgress();
    view.disableStart();
    return summary;
}

}  // namespace talvo::update
