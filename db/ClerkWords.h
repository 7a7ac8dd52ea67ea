#pragma once

#include <string>

// The clerk's words for what the engine and a journal beside zod.mdb do: what happened, and what
// the clerk can do next. The data layer says them through the payroll profile.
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

inline constexpr const char* journalNotKeptNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal。让数据库引擎按它恢复数据库之前，"
    "本程序要先保存数据库和日志文件的副本，但没能保存（U盘可能已满或是只读的）。数据库和日志文件"
    "都未作任何改动。请腾出U盘空间（或关闭U盘的写保护）后再运行本程序。";

inline constexpr const char* journalPutBackNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal。数据库引擎按它恢复之后，本程序没能"
    "检查恢复的结果，所以已把数据库和日志文件放回恢复之前的样子（逐字节相同）。";

inline constexpr const char* putBackFailedNotice =
    "数据库引擎按日志文件 zod.mdb-journal 恢复后数据库已损坏，本程序没能把恢复之前的内容放回"
    "原处。恢复之前的数据库和日志文件保存在 zod.mdb.日志回滚前-… 和 zod.mdb-journal.日志回滚前-… "
    "中：请不要删除它们，并请维护人员处理。";

inline constexpr const char* wrongKeyOrDamagedNotice = "数据库密码不正确，或文件已损坏：";

inline constexpr const char* journalKeptNotice =
    "数据库旁有上次未完成的写入留下的日志文件 zod.mdb-journal，数据库引擎无法用它恢复数据库"
    "（U盘可能已满、是只读的或已拔出）。请不要移动或删除 zod.mdb-journal：腾出U盘空间"
    "（或关闭U盘的写保护、插好U盘）后再启动本程序，数据库会自动恢复。";

// The journal beside the file holds the file as it was, and the engine puts it back from there
// at the next reading.
inline constexpr const char* rollbackFailedNotice =
    "数据库引擎未能撤销本次写入。zod.mdb 旁的日志文件 zod.mdb-journal 保存着写入之前的内容："
    "请不要移动或删除它。插好U盘（或腾出空间）后再启动本程序，数据库会自动恢复到本次运行之前的"
    "状态。";

inline constexpr const char* lacksTableOrColumnNotice =
    "zod.mdb 不是本程序能更新的工资数据库（缺少本程序要用的表或列）。"
    "请确认 zod.mdb 是工资软件保存的文件，或请维护人员检查。";

inline constexpr const char* plainSqliteNotice =
    "zod.mdb 是没有加密的 SQLite 数据库，不是工资软件保存的数据库文件。请确认工资目录中的 zod.mdb "
    "是工资软件保存的文件。";

// `setAsideName` is the journal's name now.
std::string foreignJournalNotice(const std::string& setAsideName);

// What happened and what the clerk can do next, for an engine result code.
std::string clerkSentence(int engineCode);

}  // namespace talvo
