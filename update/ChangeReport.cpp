#include "ChangeReport.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Backup.h"

namespace talvo::update {

namespace {

constexpr const char* extension = ".xlsx";

std::string stemFor(const std::string& folder, bool preview, std::time_t now) {
    return (std::filesystem::path(folder) /
            ((preview ? "津贴更新预览-" : "津贴更新明细-") + fileTimestamp(now)))
        .string();
}

}  // namespace

std::string ChangeReport::pathFor(const std::string& folder, bool preview, std::time_t now) {
    return stemFor(folder, preview, now) + extension;
}

ChangeReport::ChangeReport(const std::string& folder, bool preview, std::time_t now)
    : file_(stemFor(folder, preview, now), extension) {}

ChangeReport::~ChangeReport() = default;

void ChangeReport::open(const std::string& backupPath) {
    backupName_ = std::filesystem::path(backupPath).filename().string();
    auto refused = [&](const std::string& why) {
        ::unlink(path().c_str());
        return SafeguardError(
            75, "无法创建更新明细（" + path() + "）：" + why + "。数据库未作任何改动。");
    };
    // The workbook writes the file by its name when it is closed: the empty provisional file
    // holds the name until then.
    int fd = file_.create();
    if (fd < 0)
        throw SafeguardError(75, "无法创建更新明细（" + path() + "）：" + std::strerror(errno) +
                                     "。数据库未作任何改动。");
    if (::close(fd) != 0)
        throw refused(std::strerror(errno));
    try {
        book_ = std::make_unique<ReportWorkbook>(path());
    } catch (const RuntimeError& error) {
        throw refused(error.text());
    }
    rows_ = std::make_unique<OrderedWorker<PersonOutcome>>(
        [book = book_.get()](const PersonOutcome& p) { book->addPerson(p); });
}

void ChangeReport::personDone(const PersonOutcome& p) {
    if (rows_)
        rows_->push(p);
}

void ChangeReport::runEnded(const RunOutcome& outcome) {
    if (!book_)
        return;
    try {
        rows_->finish();
        rows_->wait();
    } catch (const std::exception&) {
        // A row that could not be written (no memory left): the report stays provisional.
        rows_.reset();
        book_.reset();
        return;
    }
    rows_.reset();
    // In the words of the message: the error's lines, then what was saved.
    std::string said = outcome.error.empty() ? outcome.saved : outcome.error + "\n" + outcome.saved;
    bool written = book_->close({said, backupName_});
    book_.reset();
    if (written)
        file_.publish();
}

}  // namespace talvo::update
