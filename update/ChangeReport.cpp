#include "ChangeReport.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "Backup.h"
#include "DabRows.h"
#include "ReportWorkbook.h"

namespace talvo::update {

namespace {

constexpr const char* extension = ".xlsx";

std::string stemFor(const std::string& folder, bool preview, std::time_t now) {
    return (std::filesystem::path(folder) /
            ((preview ? "津贴更新预览-" : "津贴更新明细-") + fileTimestamp(now)))
        .string();
}

RowSaved rowSaved(const RunOutcome& outcome, bool preview) {
    if (preview)
        return RowSaved::Preview;
    // A run that kept a part kept every person it reported: the failing one is not reported.
    return outcome.kept == RunOutcome::Kept::Nothing ? RowSaved::NotSaved : RowSaved::Saved;
}

}  // namespace

std::string ChangeReport::pathFor(const std::string& folder, bool preview, std::time_t now,
                                  const std::string& suffix) {
    return stemFor(folder, preview, now) + suffix + extension;
}

std::string ChangeReport::suffixFor(const RunOutcome& outcome, bool preview) {
    if (outcome.ending == RunOutcome::Ending::Cancelled)
        return "-已取消";
    if (outcome.ending == RunOutcome::Ending::Finished)
        return "";
    if (preview)
        return "-已停止";
    return outcome.kept == RunOutcome::Kept::Nothing ? "-未保存" : "-部分保存";
}

ChangeReport::ChangeReport(const std::string& folder, bool preview, std::time_t now)
    : preview_(preview), now_(now), file_(stemFor(folder, preview, now), extension) {}

void ChangeReport::create() {
    // The workbook writes the file by its name once the outcome is known: the empty
    // provisional file holds the name until then, and is all a killed run leaves.
    int fd = file_.create();
    int error = errno;
    if (fd >= 0 && ::close(fd) == 0)
        return;
    if (fd >= 0) {
        error = errno;
        ::unlink(path().c_str());
    }
    throw SafeguardError(75, "无法创建更新明细（" + path() + "）：" + std::strerror(error) +
                                 "。数据库未作任何改动。");
}

void ChangeReport::personDone(const PersonOutcome& p) {
    persons_.push_back(p);
}

void ChangeReport::runEnded(const RunOutcome& outcome) {
    outcome_ = outcome;
}

void ChangeReport::write(Connection& database, const std::string& backup) {
    if (path().empty() || !outcome_)
        return;
    try {
        writeBook(database, backup);
    } catch (const std::bad_alloc&) {
        failure_ = "内存不足";
    } catch (const RuntimeError& error) {
        failure_ = error.text();
    }
    persons_.clear();
    persons_.shrink_to_fit();
    if (!failure_.empty())
        return;
    if (!file_.publish(suffixFor(*outcome_, preview_)))
        failure_ = std::string("无法把更新明细存到U盘上：") + std::strerror(errno);
}

void ChangeReport::writeBook(Connection& database, const std::string& backup) {
    // What the database holds, read under the file's lock; the unit writes nothing.
    std::optional<AtomicUnit> reading;
    std::string readFailure;
    try {
        if (database.unitDepth() == 0)
            reading.emplace(database);
    } catch (const RuntimeError&) {
        // Read without the lock: the rows below say what could be read.
    }
    // A row that cannot be read back is shown as not found, and the report says why.
    auto readBack = [&](std::int64_t rowid) {
        if (rowid == 0 || !readFailure.empty())
            return DabRow{};
        try {
            return readDabRow(database, rowid);
        } catch (const RuntimeError& error) {
            readFailure = "读回人员档案时出错：" + error.text();
            return DabRow{};
        }
    };
    ReportWorkbook book(path(), now_);
    const RowSaved saved = rowSaved(*outcome_, preview_);
    for (const PersonOutcome& p : persons_) {
        if (!book.failure().empty())
            break;
        book.addPerson(p, readBack(p.dabRow), saved);
    }
    const RunOutcome& o = *outcome_;
    // In the words of the message: the error's lines, then what was saved, last.
    std::string outcome = o.error.empty() ? "" : o.error + "\n";
    if (!readFailure.empty())
        outcome += readFailure + "\n";
    outcome += o.saved;
    if (!book.close({outcome, backup, preview_}))
        failure_ = book.failure();
}

}  // namespace talvo::update
