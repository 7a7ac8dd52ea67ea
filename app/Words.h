#pragma once

// The window's own words, in one place. Captions the window shares with talvo-cli live in
// update/Captions.h.
namespace talvo::words {

inline constexpr const char* noticeTitle = "提示信息";
inline constexpr const char* startCaption = "点我开始更新";
inline constexpr const char* openReportCaption = "打开更新明细";
inline constexpr const char* undoCaption = "撤销本次更新";

inline constexpr const char* cancelQuestion = "正在更新，确定要取消吗？（已更新的内容将全部撤销）";
inline constexpr const char* reportLabel = "更新明细：";
inline constexpr const char* reportIncompleteLabel = "更新明细未能写完整：";
inline constexpr const char* updatedButReportIncomplete =
    "津贴已更新，但更新明细未能写完整，无法打开。请不要使用它：";
inline constexpr const char* reportNotOpened = "无法打开更新明细，请在工资目录中直接打开它：";
inline constexpr const char* backupLabel = "备份：";

// Undo of the run just finished, and the restore the already-applied question offers.
inline constexpr const char* undoQuestionEnd = "\n\n确定要撤销本次更新吗？";
inline constexpr const char* restoreBeforeStandardOffer =
    "\n\n也可以恢复到津贴标准更新之前的备份（%1，%2 人）：选“恢复备份”。";
inline constexpr const char* restoreBeforeStandardCaption = "恢复备份";
inline constexpr const char* restoreQuestionEnd = "\n\n确定要恢复吗？";
inline constexpr const char* restoredNow =
    "已恢复：%1 现在与备份 %2 相同（%3 人，%4）。\n恢复前的内容另存为：%5";
inline constexpr const char* standardAppliedWords = "津贴标准已经更新过";
inline constexpr const char* standardNotAppliedWords = "津贴标准尚未更新";
inline constexpr const char* undoneStatus = "本次更新已撤销。";

inline constexpr const char* outOfMemory =
    "内存不足，本程序无法继续运行。请关闭其它程序后再运行本程序。";
inline constexpr const char* errorNumberLine = "运行时错误 %1";

}  // namespace talvo::words
