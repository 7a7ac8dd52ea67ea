#include "ChangeReport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "Backup.h"
#include "FileWords.h"
#include "platform/os/Files.h"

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
    : preview_(preview), file_(stemFor(folder, preview, now), extension) {}

// The worker uses the members after it: it ends first.
ChangeReport::~ChangeReport() {
    rows_.reset();
}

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
    // The workbook is packed in memory and reaches the provisional file only once the run's
    // outcome is known (runEnded): a run killed while the report is packed beside its commit
    // leaves no file that tells of a commit that did not come.
    packed_ = FileDescriptor(::memfd_create("talvo-report", MFD_CLOEXEC));
    if (packed_.get() < 0)
        throw refused(std::strerror(errno));
    try {
        book_ = std::make_unique<ReportWorkbook>(packedPath(), folder());
    } catch (const RuntimeError& error) {
        throw refused(error.text());
    }
    rows_ = std::make_unique<OrderedWorker<PersonOutcome>>([this](const PersonOutcome& p) {
        book_->addPerson(p);
        if (!preview_)
            kept_.keep(p);
    });
}

void ChangeReport::personDone(const PersonOutcome& p) {
    if (rows_)
        rows_->push(p);
}

// A real run's commit takes time on the medium, and the spreadsheet takes as long to pack: it
// is packed beside the commit, saying what a successful commit saves. It keeps that name only
// if the run ends so and the packing succeeded (runEnded); else it is written again from the
// kept rows.
void ChangeReport::runEnding(const RunOutcome& expected) {
    if (!rows_ || preview_ || expected_)
        return;
    expected_ = expected;
    rows_->finish(
        [this, closing = closingFor(expected)] { closedAsExpected_ = book_->close(closing); });
}

void ChangeReport::runEnded(const RunOutcome& outcome) {
    if (!book_ || !rows_)
        return;
    std::optional<RunOutcome> packedFor = std::exchange(expected_, std::nullopt);
    try {
        if (!packedFor)
            rows_->finish();
        rows_->wait();
    } catch (const std::exception&) {
        // A row that could not be written (no memory left): the report stays provisional.
        rows_.reset();
        book_.reset();
        return;
    }
    rows_.reset();
    bool written = false;
    if (!packedFor) {
        written = book_->close(closingFor(outcome));
    } else if (*packedFor == outcome && closedAsExpected_) {
        written = true;
    } else {
        // Packed for another outcome, or not packed at all: packed again now that the commit
        // has ended.
        written = rewrite(closingFor(outcome));
    }
    book_.reset();
    if (written && copyPackedIntoFile())
        file_.publish();
}

std::string ChangeReport::packedPath() const {
    return "/proc/self/fd/" + std::to_string(packed_.get());
}

std::string ChangeReport::folder() const {
    return std::filesystem::path(path()).parent_path().string();
}

// The packed workbook into the provisional file; a failure leaves it as it was or cut short,
// under its provisional name either way.
bool ChangeReport::copyPackedIntoFile() {
    FileDescriptor file(::open(path().c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    return os::readEach(packed_.get(),
                        [&](const char* data, size_t size) {
                            return os::writeAll(file.get(), data, size);
                        }) &&
           file.close() == 0;
}

ReportClosing ChangeReport::closingFor(const RunOutcome& outcome) const {
    // In the words of the message: the error's lines, then what was saved.
    return {outcome.error.empty() ? outcome.saved : outcome.error + "\n" + outcome.saved,
            backupName_};
}

bool ChangeReport::rewrite(const ReportClosing& closing) {
    try {
        book_ = std::make_unique<ReportWorkbook>(packedPath(), folder());
        kept_.replay([&](const PersonOutcome& p) { book_->addPerson(p); });
        return book_->close(closing);
    } catch (const std::exception&) {
        return false;  // stays provisional
    }
}

}  // namespace talvo::update
