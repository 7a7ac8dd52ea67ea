#pragma once

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "RunObserver.h"

namespace talvo::update {

// The report of a run for the clerk to review: a CSV file (UTF-8 with a byte-order mark, so that
// a spreadsheet shows the Chinese) with one row per person in the order of the run, where the run
// stopped if it did, and the categories and positions met that the standard has no amount for.
class ChangeReport : public RunObserver {
  public:
    // "<folder>/津贴更新明细-YYYYMMDD-HHMMSS.csv", or "津贴更新预览-…" for a dry run.
    static std::string pathFor(const std::string& folder, bool preview, std::time_t now);

    explicit ChangeReport(std::string path) : path_(std::move(path)) {}
    ~ChangeReport() override;
    ChangeReport(const ChangeReport&) = delete;
    ChangeReport& operator=(const ChangeReport&) = delete;

    // Creates the file (never over another one: a taken name gets "-2", ...) and writes the
    // heading. Raises SafeguardError when it cannot.
    void open();

    void personDone(const PersonOutcome& person) override;
    void runStopped(const std::string& where) override;
    void runFinished() override;

    const std::string& path() const { return path_; }
    // False when a write failed: the report is incomplete.
    bool good() const { return file_ && !failed_; }

  private:
    void writeRow(std::initializer_list<std::string> cells);
    void writeClosingSection();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::map<std::pair<std::string, std::string>, long> withoutStandard_;  // persons per pair
};

}  // namespace talvo::update
