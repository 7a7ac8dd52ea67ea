#pragma once

#include <string>

#include "RuntimeError.h"

namespace talvo {

// Said when the engine, opening the file, rolled back a journal that an interrupted write had
// left beside it.
inline constexpr const char* journalRolledBackNotice =
    "上次对数据库的写入（本程序或工资软件）没有完成，留下了日志文件 zod.mdb-journal。"
    "数据库引擎已按该日志把数据库恢复到那次写入之前的状态，并删除了日志文件。";

// Said when the engine removed such a journal without changing the file.
inline constexpr const char* journalIgnoredNotice =
    "数据库旁有日志文件 zod.mdb-journal，但其中没有可以撤销的写入：数据库引擎删除了它，"
    "数据库没有任何改动。";

// Said when the bytes of the file and of the journal could not be kept before a rollback.
inline constexpr const char* journalNotKeptNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal。让数据库引擎按它恢复数据库之前，"
    "本程序要先保存数据库和日志文件的副本，但没能保存（U盘可能已满或是只读的）。数据库和日志文件"
    "都未作任何改动。请腾出U盘空间（或关闭U盘的写保护）后再运行本程序。";

// Said when the check after a rollback could not be finished (memory, reading the medium):
// the file and the journal were put back as they were.
inline constexpr const char* journalPutBackNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal。数据库引擎按它恢复之后，本程序没能"
    "检查恢复的结果，所以已把数据库和日志文件放回恢复之前的样子（逐字节相同）。";

// Said when the kept bytes could not be put back: the copies stay under their names.
inline constexpr const char* putBackFailedNotice =
    "数据库引擎按日志文件 zod.mdb-journal 恢复后数据库已损坏，本程序没能把恢复之前的内容放回"
    "原处。恢复之前的数据库和日志文件保存在 zod.mdb.日志回滚前-… 和 zod.mdb-journal.日志回滚前-… "
    "中：请不要删除它们，并请维护人员处理。";

// Said when a file does not open with the key: the clerk cannot tell a wrong password from a
// damaged first page, and neither can the engine.
inline constexpr const char* wrongKeyOrDamagedNotice = "数据库密码不正确，或文件已损坏：";

// Said when a journal's playback left the file damaged or its pages fail the page check: the
// journal is another file's. `setAside` is where the journal is now.
std::string foreignJournalNotice(const std::string& setAside);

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

// The engine's error code that a finding of its integrity check names ("... error code=7"): a
// page it could not read for want of memory or from the medium, not a damaged page. 0 when
// the finding names none.
int engineCodeInFinding(const std::string& finding);
// Whether an engine result code says the file itself is damaged (or no database at all), as
// against a shortage of memory, an error of the medium and the like.
bool saysFileIsDamaged(int engineCode);
// A damaged file, in the engine's words for it, then `more`.
RuntimeError damagedFile(const std::string& more);
// A shortage of memory (std::bad_alloc), in the engine's words for it, then `more`.
RuntimeError memoryShortage(const std::string& more);

// At most `maxBytes` of a UTF-8 text, cut before a character, not inside one, "…" marking a cut.
std::string shortenedText(const std::string& text, size_t maxBytes);

}  // namespace talvo
