#include "ChangeReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "Backup.h"

namespace talvo::update {

namespace {

const char* outcomeText(EffectiveMonthOutcome outcome) {
    switch (outcome) {
        case EffectiveMonthOutcome::Added:
            return "新增";
        case EffectiveMonthOutcome::AlreadyPresent:
            return "已有";
        case EffectiveMonthOutcome::NoEarlierRecord:
            return "2010.07及以前无记录";
        case EffectiveMonthOutcome::NoStandardAmount:
            return "无标准金额";
    }
    return "";
}

// One CSV cell. A text that a spreadsheet would take for a formula is kept as text.
std::string cell(const std::string& text, bool number = false) {
    std::string value = text;
    if (!number && !value.empty() && std::strchr("=+-@", value[0]))
        value = "'" + value;
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string stemFor(const std::string& folder, bool preview, std::time_t now) {
    return (std::filesystem::path(folder) /
            ((preview ? "津贴更新预览-" : "津贴更新明细-") + fileTimestamp(now)))
        .string();
}

}  // namespace

std::string ChangeReport::pathFor(const std::string& folder, bool preview, std::time_t now) {
    return stemFor(folder, preview, now) + ".csv";
}

ChangeReport::ChangeReport(const std::string& folder, bool preview, std::time_t now)
    : file_(stemFor(folder, preview, now), ".csv") {}

ChangeReport::~ChangeReport() {
    if (out_)
        std::fclose(out_);
}

void ChangeReport::open() {
    int fd = file_.create();
    if (fd < 0 || !(out_ = ::fdopen(fd, "w"))) {
        int error = errno;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path().c_str());
        }
        throw SafeguardError(75, "无法创建更新明细（" + path() + "）：" + std::strerror(error) +
                                     "。数据库未作任何改动。");
    }
    std::fputs("\xEF\xBB\xBF", out_);
    writeRow({"序号", "姓名", "2010.07津贴补贴记录", "后续记录已更正", "后续记录未变", "更新前津贴",
              "更新前合计", "更新后津贴", "更新后合计"});
}

void ChangeReport::writeRow(std::initializer_list<std::string> cells) {
    if (!out_)
        return;
    std::string line;
    for (const auto& c : cells)
        line += (line.empty() ? "" : ",") + c;
    line += "\r\n";
    if (std::fputs(line.c_str(), out_) < 0)
        failed_ = true;
}

void ChangeReport::personDone(const PersonOutcome& p) {
    writeRow({cell(p.key), cell(p.name), outcomeText(p.effectiveMonth),
              std::to_string(p.laterCorrected), std::to_string(p.laterUnchanged),
              cell(p.allowanceBefore, true), cell(p.totalBefore, true),
              cell(p.allowanceAfter, true), cell(p.totalAfter, true)});
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& c : p.withoutStandard)
        pairs.emplace(c.category, c.position);
    for (const auto& pair : pairs)
        ++withoutStandard_[pair];
}

void ChangeReport::runEnded(const RunOutcome& outcome) {
    writeRow({});
    writeRow({"标准中没有津贴金额的职务类别和职务"});
    writeRow({"职务类别", "职务", "人数"});
    for (const auto& [pair, persons] : withoutStandard_)
        writeRow({cell(pair.first), cell(pair.second), std::to_string(persons)});

    // Last, what the message says: one line per line of the error, then what was saved.
    writeRow({});
    writeRow({"更新结果"});
    for (const auto& line : linesOf(outcome.error))
        writeRow({cell(line)});
    writeRow({cell(outcome.saved)});
    if (close())
        file_.publish();
}

bool ChangeReport::close() {
    if (!out_)
        return false;
    bool written = !failed_ && std::fflush(out_) == 0 && !std::ferror(out_);
    bool closed = std::fclose(out_) == 0;
    out_ = nullptr;
    return written && closed;
}

}  // namespace talvo::update
