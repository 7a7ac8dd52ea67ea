/*
 * Turns engine result codes and a set-aside journal name into the clerk's sentences, the texts the
 * payroll profile hands to the data layer.
 */
#include "ClerkWords.h"

#include <sqlite3.h>

namespace talvo {

std::string foreignJournalNotice(const std::string& setAsideName) {
    return "数据库旁的日志文件 zod.mdb-journal 不属于这个数据库（可能是从别的U盘或文件夹复制过来"
           "的）：按它恢复会损坏数据库。本程序已把数据库放回打开之前的内容（逐字节相同），并把这个"
           "日志文件改名为 " +
           setAsideName + "。数据库中的数据没有因此改动；请再运行一次本程序。";
}

std::string clerkSentence(int engineCode) {
    // The mask keeps the primary result code. An extended code such as SQLITE_IOERR_READ (10 |
    // 1<<8 = 266) lands on the SQLITE_IOERR case, since 266 & 0xff = 10.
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
        // Codes not listed, SQLITE_ERROR among them, get the general sentence that asks the clerk
        // to tell the maintainer.
        default:
            return "数据库执行语句时出错。请把以下信息告诉维护人员。";
    }
}

}  // namespace talvo
