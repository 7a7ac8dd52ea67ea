#include "ChangeReport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>

#include "DabRows.h"
#include "ReportWorkbook.h"
#include "platform/Variant.h"
#include "platform/os/Files.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/FileWords.h"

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

std::uint32_t ChangeReport::textNumber(const std::string& text) {
    auto [at, added] = textNumbers_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added)
        texts_.push_back(text);
    return at->second;
}

std::uint32_t ChangeReport::keepName(const std::string& text) {
    // Its length first: a stored text may hold a zero byte, and the key must come back whole to
    // be matched with the row read back.
    auto offset = static_cast<std::uint32_t>(names_.size());
    auto length = static_cast<std::uint32_t>(text.size());
    names_.append(reinterpret_cast<const char*>(&length), sizeof length);
    names_.append(text);
    return offset;
}

std::string ChangeReport::nameAt(std::uint32_t offset) const {
    std::uint32_t length = 0;
    std::memcpy(&length, names_.data() + offset, sizeof length);
    return names_.substr(offset + sizeof length, length);
}

void ChangeReport::personDone(const PersonOutcome& p) {
    KeptPerson kept;
    kept.dabRow = p.dabRow;
    kept.dabRowsChanged = p.dabRowsChanged;
    kept.key = keepName(p.key);
    kept.name = keepName(p.name);
    kept.allowanceBefore = textNumber(p.allowanceBefore);
    kept.totalBefore = textNumber(p.totalBefore);
    kept.allowanceWritten = textNumber(p.allowanceWritten);
    kept.totalWritten = textNumber(p.totalWritten);
    kept.category = textNumber(p.classification.category);
    kept.position = textNumber(p.classification.position);
    kept.standardAmount = textNumber(p.standardAmount);
    kept.withoutStandard = static_cast<std::uint32_t>(pairs_.size());
    for (const Classification& c : p.withoutStandard)
        pairs_.emplace_back(textNumber(c.category), textNumber(c.position));
    kept.withoutStandardCount =
        static_cast<std::uint16_t>(std::min<std::size_t>(p.withoutStandard.size(), UINT16_MAX));
    pairs_.resize(kept.withoutStandard + kept.withoutStandardCount);
    kept.laterChanged = p.laterChanged;
    kept.effectiveMonth = p.effectiveMonth;
    kept.dabUpdated = p.dabUpdated;
    persons_.push_back(kept);
}

PersonOutcome ChangeReport::unpacked(const KeptPerson& kept) const {
    PersonOutcome p;
    p.key = nameAt(kept.key);
    p.name = nameAt(kept.name);
    p.dabRow = kept.dabRow;
    p.allowanceBefore = texts_[kept.allowanceBefore];
    p.totalBefore = texts_[kept.totalBefore];
    p.effectiveMonth = kept.effectiveMonth;
    p.laterChanged = kept.laterChanged;
    p.standingFrom({texts_[kept.category], texts_[kept.position]}, texts_[kept.standardAmount]);
    if (kept.dabUpdated)
        p.dabWritten(texts_[kept.allowanceWritten], texts_[kept.totalWritten], kept.dabRowsChanged);
    for (std::uint32_t i = 0; i < kept.withoutStandardCount; ++i) {
        const auto& [category, position] = pairs_[kept.withoutStandard + i];
        p.noStandardFor({texts_[category], texts_[position]});
    }
    return p;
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
    pairs_.clear();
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
    // The rows are read back a block of persons at a time: one query each, and memory for one
    // block. A block that cannot be read back is shown as not found, and the report says why.
    constexpr std::size_t block = 2048;
    std::vector<DabRow> now;
    auto readBack = [&](std::size_t first) {
        std::vector<std::int64_t> rowids;
        for (std::size_t i = first; i < persons_.size() && i < first + block; ++i)
            rowids.push_back(readFailure.empty() ? persons_[i].dabRow : 0);
        try {
            now = readDabRows(database, rowids);
        } catch (const RuntimeError& error) {
            readFailure = "读回人员档案时出错：" + error.text();
            now.assign(rowids.size(), DabRow{});
        }
    };
    ReportWorkbook book(path(), now_);
    const RowSaved saved = rowSaved(*outcome_, preview_);
    for (std::size_t i = 0; i < persons_.size() && book.failure().empty(); ++i) {
        if (i % block == 0)
            readBack(i);
        PersonOutcome p = unpacked(persons_[i]);
        DabRow& held = now[i % block];
        // The row read back is the person's only if it has the key the run used.
        if (held.found && trimSpaces(held.key) != p.key) {
            p.dabRow = 0;
            held = DabRow{};
        }
        book.addPerson(p, held, saved);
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
