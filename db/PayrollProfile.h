#pragma once

#include <string_view>

struct sqlite3;

namespace talvo {

// Keys a freshly opened SQLCipher handle for the payroll file. The file belongs to the payroll
// application, which writes SQLCipher 3's format (1 KiB pages, PBKDF2-HMAC-SHA1 with 64,000
// iterations, HMAC-SHA1): every handle reads and writes that format, so a file is never
// migrated to another. Must run before the first read. The engine's own log lines are silenced
// for the whole process: talvo's messages alone tell the clerk what happened.
// Raises RuntimeError with the engine's code when the engine refuses a setting.
void keyPayrollFile(sqlite3* db, std::string_view key);

// Tells the data layer that the files it opens are payroll files: keyed as above, and spoken of
// in the clerk's words. Every program calls this once at start-up, before it opens a file.
void usePayrollProfile();

}  // namespace talvo
