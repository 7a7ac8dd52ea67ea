/*
 * Turns talvo-cli's arguments into a CliOptions in two passes. The first scan lets --help or
 * --version end the parse at once, wherever they stand before "--". The second pass sets the
 * flags, reads the valued options through optionValue and takes at most one folder, then refuses
 * the pairings that belong only with --restore or only without it. Every refusal is a UsageError
 * whose text is what the clerk is shown.
 */
#include "CliOptions.h"

namespace talvo::cli {

namespace {

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when `arg` is not
// that option.
bool optionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                 std::string& value) {
    const std::string& arg = args[i];
    // rfind from position 0 is a prefix test: "--sql-log=run.sql" gives "run.sql", while
    // "--sql-logx" matches neither form and returns false.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
    } else if (arg == name) {
        if (i + 1 >= args.size())
            throw UsageError("选项 " + name + " 后面缺少" +
                             (name == "--from" ? "备份文件" : "文件名") + "。");
        // Advances the caller's index past the value, so the loop does not read it again as the
        // folder; a value that starts with "-", such as "--from -old.bak", is taken as it stands.
        value = args[++i];
    } else {
        return false;
    }
    // Reached by both forms: "--from=" and "--from ''" are refused alike.
    if (value.empty())
        throw UsageError("选项 " + name + " 的值是空的。");
    return true;
}

CliOptions onlyAction(CliOptions::Action action) {
    CliOptions options;
    options.action = action;
    return options;
}

}  // namespace

CliOptions parseCliOptions(const std::vector<std::string>& args) {
    // Stops at "--", so in "talvo-cli -- --help" the "--help" is not a request for help; the
    // second pass takes it as the folder.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return onlyAction(CliOptions::Action::Help);
        if (arg == "--version" || arg == "-V")
            return onlyAction(CliOptions::Action::Version);
    }
    CliOptions options;
    bool optionsEnded = false;
    // The index is not only stepped here: optionValue moves it on past a separate value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--yes" || arg == "-y")) {
            options.yes = true;
        } else if (!optionsEnded && arg == "--dry-run") {
            options.dryRun = true;
        } else if (!optionsEnded && arg == "--restore") {
            options.action = CliOptions::Action::Restore;
        } else if (!optionsEnded && optionValue(args, i, "--sql-log", options.sqlLog)) {
        } else if (!optionsEnded && optionValue(args, i, "--from", options.from)) {
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw UsageError("未知的选项：" + arg);
        } else if (options.folder.empty() && !arg.empty()) {
            options.folder = arg;
        } else {
            throw UsageError("多余的参数：" + arg + "（只能给一个工资目录）");
        }
    }
    // Checked after the loop, so order does not matter: "--from x --restore" is accepted.
    bool restore = options.action == CliOptions::Action::Restore;
    if (!options.from.empty() && !restore)
        throw UsageError("选项 --from 只能和 --restore 一起使用。");
    if (restore && options.dryRun)
        throw UsageError("选项 --dry-run 不能和 --restore 一起使用。");
    if (restore && !options.sqlLog.empty())
        throw UsageError("选项 --sql-log 不能和 --restore 一起使用。");
    return options;
}

std::string usageText() {
    return "用法：\n"
           "  talvo-cli [--yes] [--dry-run] [--sql-log 文件] [工资目录]\n"
           "  talvo-cli --restore [--from 备份文件] [--yes] [工资目录]\n"
           "  talvo-cli --help | --version\n"
           "\n"
           "对工资目录中的 zod.mdb 执行津贴更新（工资目录默认是本程序所在的目录）。更新前先把\n"
           "zod.mdb 备份为 zod.mdb.bak-年月日-时分秒，并写出更新明细 "
           "津贴更新明细-年月日-时分秒.xlsx。\n"
           "\n"
           "选项：\n"
           "  -y, --yes            不询问，直接开始（没有终端可以询问时必须加上）\n"
           "      --dry-run        预览：完整执行一遍，写出 津贴更新预览-….xlsx，然后全部撤销，\n"
           "                       数据库一个字节也不变\n"
           "      --sql-log 文件   "
           "把执行的每条语句按顺序记入该文件（不能是数据库、日志、备份或明细）\n"
           "      --restore        用备份恢复 zod.mdb：默认用最新的备份；恢复前先把当前内容另存为\n"
           "                       新的备份，所以再恢复一次就回到恢复前的内容\n"
           "      --from 备份文件  与 --restore 一起：用这个备份\n"
           "  -h, --help           显示本说明\n"
           "  -V, --version        显示版本\n"
           "\n"
           "退出状态：\n"
           "  0 完成   1 找不到 zod.mdb   2 出错   3 未确认   4 无法备份或无法写更新明细\n"
           "  5 数据库已更新但更新明细未写完整   64 参数有误   130 "
           "已取消（本次运行未作任何改动）\n";
}

std::string versionText() {
    return std::string("talvo-cli ") + TALVO_VERSION;
}

}  // namespace talvo::cli
