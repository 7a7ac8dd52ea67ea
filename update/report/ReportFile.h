#pragma once

#include <string>

namespace talvo::update {

// The file of a run's report, whose name tells whether it is whole. It is created under a
// provisional name, "<stem>-未完成<extension>", and gets its final name, "<stem>…<extension>",
// only when the writer has put the whole report (the run's outcome included) into it: a run
// that is killed leaves a file that says by its name that it is incomplete. Neither name ever
// replaces another file.
class ReportFile {
  public:
    ReportFile(std::string stem, std::string extension);

    // Creates the empty provisional file and syncs its folder. Returns the open descriptor (the
    // caller owns it), or -1 with errno set.
    int create();

    // The writer has closed the file: syncs its content to the medium, renames it to the final
    // name, "<stem><suffix><extension>" (the suffix says what the run kept), and syncs the
    // folder, so that the name and the content survive a pulled stick. False, with the
    // provisional name kept and errno set, when any step fails.
    bool publish(const std::string& suffix = {});

    // The current name: provisional until published.
    const std::string& path() const { return path_; }
    bool published() const { return published_; }

  private:
    std::string stem_, extension_, path_;
    bool published_ = false;
};

// The suffix of a report's provisional name.
inline constexpr const char* incompleteSuffix = "-未完成";

}  // namespace talvo::update
