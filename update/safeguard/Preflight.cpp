#include "Preflight.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Backup.h"
#include "FileWords.h"
#include "db/PayrollTables.h"
#include "platform/EngineMessage.h"
#include "platform/SystemProbe.h"

namespace talvo::update {

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes + MiB / 10 - 1) / MiB);
    return text;
}

void requirePayrollTables(const Connection& connection) {
    for (const char* table : {tables::jtwj, tables::jtbt, tables::dab, tables::gzbd})
        if (!connection.hasTable(table))
            throw RuntimeError(RuntimeError::NotADatabase,
                               std::string("zod.mdb 不是工资软件的工资数据库：其中没有表 ") +
                                   table + "。请确认本程序放在U盘的工资目录中，且 zod.mdb " +
                                   "是工资软件保存的文件。" + nothingChanged);
}

void requireSpace(const Connection& connection, bool dryRun) {
    std::string folder = std::filesystem::path(connection.filePath()).parent_path().string();
    auto stats = SystemProbe::current()->statFs(folder);
    if (!stats)
        return;  // nothing to tell; the backup's own writes will find a full medium
    SpaceNeeded need = spaceNeeded(connection.fileSize(), connection.pageSize(), !dryRun);
    if (stats->availableBytes >= need.total())
        return;
    std::string parts = need.backup ? "数据库备份 " + megabytes(need.backup) + "、日志文件 " +
                                          megabytes(need.journal)
                                    : "预览用的数据库副本 " + megabytes(need.previewCopy);
    parts += "、数据库和更新明细增长 " + megabytes(need.growth);
    throw SafeguardError(61, "U盘剩余空间不足：本次更新需要约 " + megabytes(need.total()) + "（" +
                                 parts + "），U盘上现有 " + megabytes(stats->availableBytes) +
                                 "。请删除U盘上不需要的文件，腾出空间后再运行本程序。" +
                                 nothingChanged);
}

void requireSoundFile(const Connection& connection) {
    std::string finding;
    try {
        finding = connection.quickCheckFinding();
    } catch (const RuntimeError& error) {
        // Memory or the medium failed the check: nothing is known of the file's pages.
        if (!saysFileIsDamaged(error.engineCode()))
            throw error.withText(error.text() + "\n" + nothingChanged);
        // A page the engine cannot even decrypt: the file is damaged.
        finding = error.text();
    }
    if (finding.empty())
        return;
    const std::string more = std::string(nothingChanged) + "\n数据库引擎的检查结果：" + finding;
    if (int code = engineCodeInFinding(finding); code && !saysFileIsDamaged(code))
        throw engineError(code, "", more);
    throw damagedFile(more);
}

}  // namespace

// Every term is an upper bound for one run over a file of S bytes in pages of P bytes:
// - backup: the file, S.
// - journal: each page of the file at most once, with its 4-byte page number and 4-byte
//   checksum, after a header of at most one 64 KiB sector: S + 8·S/P + 64 KiB. Pages the run
//   adds past the old end are not journalled.
// - growth: each person gains at most one change record, a copy of one the person has, and
//   dab and the other change records are rewritten in place with amounts of the same few
//   digits; the new rows so hold no more than the change records already in the file, and new
//   pages are filled in key order: at most S. The report, a line of a few dozen bytes per
//   person, is smaller than the person's own rows in the file: at most S/4.
// - plus 1 MiB for the clusters that the three new files round up to on FAT and exFAT.
// A dry run makes no backup and writes nothing into the file: it works on a copy, S, which
// grows as the file would, and which has no journal.
SpaceNeeded spaceNeeded(std::uint64_t fileSize, std::uint64_t pageSize, bool withBackup) {
    SpaceNeeded need;
    if (withBackup) {
        need.backup = fileSize;
        need.journal = fileSize + 8 * (fileSize / (pageSize ? pageSize : 1)) + 64 * 1024;
    } else {
        need.previewCopy = fileSize;
    }
    need.growth = fileSize + fileSize / 4 + MiB;
    return need;
}

void checkRoomForRun(const Connection& connection, bool dryRun) {
    requirePayrollTables(connection);
    requireSpace(connection, dryRun);
}

void checkFileIsSound(const Connection& connection) {
    requireSoundFile(connection);
}

std::uint64_t runPageCacheBytes(std::uint64_t fileSize) {
    return std::min<std::uint64_t>(fileSize + fileSize / 4, 128 * MiB);
}

}  // namespace talvo::update
