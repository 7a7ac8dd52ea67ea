#include "InterruptedWrite.h"

#include <filesystem>
#include <stdexcept>

#include "PayrollFolder.h"
#include "TempFolder.h"
#include "db/ModMainpub.h"

namespace talvo::test {

void leaveInterruptedWrite(const std::string& databasePath) {
    // The image of the file and its journal while a writer is in the middle of a transaction,
    // with a page cache small enough that changed pages reach the file before the commit.
    TempFolder scratch;
    std::string copy = scratch / "zod.mdb";
    std::filesystem::copy_file(databasePath, copy);
    RawDatabase writer(copy, ModMainpub::databasePassword);
    writer.exec("PRAGMA cache_size=5");
    writer.exec("BEGIN");
    writer.exec("UPDATE gzbd SET 津贴补贴='9999.00'");
    std::string file = readFileBytes(copy);
    std::string journal = readFileBytes(copy + "-journal");
    writer.exec("ROLLBACK");
    if (file == readFileBytes(databasePath) || journal.empty())
        throw std::runtime_error("the write left no trace to undo");
    writeFileBytes(databasePath, file);
    writeFileBytes(databasePath + "-journal", journal);
}

}  // namespace talvo::test
