#pragma once

#include <string>

#include "RuntimeError.h"

namespace talvo {

// Said when the engine, opening the file, rolled back a journal that an interrupted write had
// left beside it.
inline constexpr const char* journalRolledBackNotice =
    "上次对数据库的写入（本程序或工资软件）没有完成，留下了日志文件 zod.mdb-journal。"
    "数据库引擎已按该日志把数据库恢复到那次写入之前的状态，并删除了日志文件。";

// Said when such a journal could not be rolled back: the journal is all that can still put the
// file right.
inline constexpr const char* journalKeptNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal，数据库引擎无法用它恢复数据库"
    "（U盘可能已满、是只读的或已拔出）。请不要移动或删除 zod.mdb-journal：腾出U盘空间"
    "（或关闭U盘的写保护、插好U盘）后再启动本程序，数据库会自动恢复。";

// What happened and what the clerk can do next, for an engine result code (extended or
// primary).
std::string clerkSentence(int engineCode);

// The line under it with the engine's own words: "数据库引擎代码 13（SQLITE_FULL）：database or
// disk is full".
std::string engineDetail(int engineCode, const std::string& engineText);

// A database error: the clerk's sentence, the engine's detail line, then `more` (further lines,
// if any).
RuntimeError engineError(int engineCode, const std::string& engineText,
                         const std::string& more = {});

// At most `maxBytes` of a UTF-8 text, cut before a character, not inside one, "…" marking a cut.
std::string shortenedText(const std::string& text, size_t maxBytes);

}  // namespace talvo
