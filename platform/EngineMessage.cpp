#include "EngineMessage.h"

#include <sqlite3.h>

#include <filesystem>

namespace talvo {

std::string foreignJournalNotice(const std::string& setAside) {
    return "数据库旁的日志文件 zod.mdb-journal 不属于这个数据库（可能是从别的U盘或文件夹复制过来"
           "的）：按它恢复会损坏数据库。本程序已把数据库放回打开之前的内容（逐字节相同），并把这个"
           "日志文件改名为 " +
           std::filesystem::path(setAside).filename().string() +
           "。数据库中的数据没有因此改动；请再运行一次本程序。";
}

std::string clerkSentence(int engineCode) {
    switch (engineCode & 0xff) {
        case SQLITE_FULL:
            return "U盘（或磁盘）已满，数据库无法写入。请删除U盘上不需要的文件，腾出空间后再运行"
                   "本程序。";
        case SQLITE_READONLY:
            return "数据库文件 zod.mdb 或它所在的U盘是只读的，无法写入。请关闭U盘的写保护，"
                   "去掉 zod.mdb 的只读属性后再运行本程序。";
        case SQLITE_IOERR:
            return "读写U盘时出错，U盘可能已被拔出或已损坏。请插好U盘后再运行本程序；如果仍然"
                   "出错，请把整个工资目录复制到另一个U盘或电脑上再运行。";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "数据库正被其他程序使用（例如工资软件正在保存数据），请关闭该程序后再试。";
        case SQLITE_CORRUPT:
            return "数据库文件已损坏，本程序不能更新它。请用工资软件的备份或本程序留下的备份"
                   "（zod.mdb.bak-…）恢复 zod.mdb，或请维护人员检查。";
        case SQLITE_NOTADB:
            return "zod.mdb 不是工资软件的数据库文件，或者已经损坏。请确认工资目录中的 zod.mdb "
                   "是工资软件保存的文件。";
        case SQLITE_CANTOPEN:
            return "无法打开数据库文件（U盘可能已被拔出，或没有读写它的权限）。请插好U盘后再"
                   "运行本程序。";
        case SQLITE_NOMEM:
            return "内存不足。请关闭其他程序后再运行本程序。";
        case SQLITE_CONSTRAINT:
            return "数据库拒绝了一条语句（数据不符合数据库的约束）。请把以下信息告诉维护人员。";
        default:
            return "数据库执行语句时出错。请把以下信息告诉维护人员。";
    }
}

namespace {

const char* codeName(int engineCode) {
    switch (engineCode & 0xff) {
        case SQLITE_ERROR:
            return "SQLITE_ERROR";
        case SQLITE_PERM:
            return "SQLITE_PERM";
        case SQLITE_ABORT:
            return "SQLITE_ABORT";
        case SQLITE_BUSY:
            return "SQLITE_BUSY";
        case SQLITE_LOCKED:
            return "SQLITE_LOCKED";
        case SQLITE_NOMEM:
            return "SQLITE_NOMEM";
        case SQLITE_READONLY:
            return "SQLITE_READONLY";
        case SQLITE_INTERRUPT:
            return "SQLITE_INTERRUPT";
        case SQLITE_IOERR:
            return "SQLITE_IOERR";
        case SQLITE_CORRUPT:
            return "SQLITE_CORRUPT";
        case SQLITE_FULL:
            return "SQLITE_FULL";
        case SQLITE_CANTOPEN:
            return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL:
            return "SQLITE_PROTOCOL";
        case SQLITE_SCHEMA:
            return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG:
            return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT:
            return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH:
            return "SQLITE_MISMATCH";
        case SQLITE_MISUSE:
            return "SQLITE_MISUSE";
        case SQLITE_RANGE:
            return "SQLITE_RANGE";
        case SQLITE_NOTADB:
            return "SQLITE_NOTADB";
        default:
            return "SQLITE";
    }
}

}  // namespace

std::string engineDetail(int engineCode, const std::string& engineText) {
    std::string text = engineText.empty() ? sqlite3_errstr(engineCode) : engineText;
    return "数据库引擎代码 " + std::to_string(engineCode) + "（" + codeName(engineCode) + "）：" +
           text;
}

namespace {

// The engine says so when a statement names a table or a column that the file does not have.
bool namesWhatTheFileLacks(int engineCode, const std::string& engineText) {
    return (engineCode & 0xff) == SQLITE_ERROR && (engineText.rfind("no such table", 0) == 0 ||
                                                   engineText.rfind("no such column", 0) == 0);
}

}  // namespace

RuntimeError engineError(int engineCode, const std::string& engineText, const std::string& more) {
    std::string sentence = namesWhatTheFileLacks(engineCode, engineText)
                               ? "zod.mdb 不是本程序能更新的工资数据库（缺少本程序要用的表或列）。"
                                 "请确认 zod.mdb 是工资软件保存的文件，或请维护人员检查。"
                               : clerkSentence(engineCode);
    std::string text = sentence + "\n" + engineDetail(engineCode, engineText);
    if (!more.empty())
        text += "\n" + more;
    return RuntimeError::database(engineCode, text);
}

int engineCodeInFinding(const std::string& finding) {
    static constexpr const char* marker = "error code=";
    size_t at = finding.find(marker);
    if (at == std::string::npos)
        return 0;
    int code = 0;
    for (size_t i = at + std::char_traits<char>::length(marker);
         i < finding.size() && finding[i] >= '0' && finding[i] <= '9' && code < 100000; ++i)
        code = code * 10 + (finding[i] - '0');
    return code;
}

bool saysFileIsDamaged(int engineCode) {
    int primary = engineCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

RuntimeError damagedFile(const std::string& more) {
    return engineError(SQLITE_CORRUPT, "", more);
}

RuntimeError memoryShortage(const std::string& more) {
    return engineError(SQLITE_NOMEM, "std::bad_alloc", more);
}

std::string shortenedText(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // A UTF-8 character's continuation bytes are 10xxxxxx: step back to the byte that begins it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

}  // namespace talvo
