#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace talvo::cli {

// What talvo-cli was asked to do.
struct CliOptions {
    enum class Action { Update, Restore, Help, Version } action = Action::Update;
    bool yes = false;
    bool dryRun = false;
    std::string sqlLog;
    std::string from;    // --restore: the backup to restore; empty for the newest
    std::string folder;  // empty for the program's own folder
};

// Arguments talvo-cli cannot follow; the text names the argument.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments. --help and --version win over everything else; "--" ends the options,
// so that a folder may begin with "-". Raises UsageError naming what is wrong.
CliOptions parseCliOptions(const std::vector<std::string>& args);

// The full usage, for --help.
std::string usageText();
// "talvo-cli 1.0", for --version.
std::string versionText();
// The one line that follows a usage error: where to find the usage.
inline constexpr const char* usageHint = "用 talvo-cli --help 查看用法。";

}  // namespace talvo::cli
