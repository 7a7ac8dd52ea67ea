#pragma once

// talvo-cli's own words, in one place: printf formats where a value goes in. Captions talvo-cli
// shares with the window live in update/Captions.h.
namespace talvo::cli::words {

inline constexpr const char* typeYesToStart = "%s输入 y 后回车开始：";
inline constexpr const char* backupLine = "备份：%s\n";
inline constexpr const char* reportLine = "更新明细：%s\n";
inline constexpr const char* reportIncompleteLine = "警告：%s\n";
inline constexpr const char* errorLine = "运行时错误 %d：%s\n";
inline constexpr const char* outOfMemory =
    "内存不足，本程序无法继续运行。请关闭其它程序后再运行本程序。\n";
inline constexpr const char* lookedIn = "（在 %s 中没有找到 zod.mdb。）\n";

inline constexpr const char* noBackup =
    "%s 旁边没有备份（zod.mdb.bak-…），无法恢复。数据库未作任何改动。\n";
inline constexpr const char* noTerminalForRestore =
    "没有终端可供确认：请加 --yes 确认恢复。数据库未作改动。\n";
inline constexpr const char* confirmRestore = "确认恢复吗？";
inline constexpr const char* restored =
    "已恢复：%s 的内容现在与备份 %s 相同。\n恢复前的内容另存为：%s\n";

inline constexpr const char* noTerminalForUpdate =
    "没有终端可供确认：请加 --yes 确认执行更新。数据库未作改动。\n";
inline constexpr const char* notConfirmed = "未确认，数据库未作改动。\n";
inline constexpr const char* updateQuestion = "将更新 %s 中 %ld 位人员的津贴。%s";
inline constexpr const char* confirmStart = "确认开始更新吗？";

}  // namespace talvo::cli::words
