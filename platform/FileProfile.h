#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace talvo {

// What the data layer says to the person at the screen when the engine fails or a journal is
// found beside a file. The layer knows no file's purpose nor the medium it sits on: the program
// gives these words with its profile.
struct EngineWords {
    // What happened and what to do next, for an engine result code (extended or primary).
    std::string (*sentence)(int engineCode);
    // Said when a statement names a table or a column the file does not have.
    const char* lacksTableOrColumn;
    // Said of a file that is a plain, unencrypted SQLite database.
    const char* plainSqliteFile;
    // Said when a file does not open with the key: the user cannot tell a wrong password from a
    // damaged first page, and neither can the engine.
    const char* wrongKeyOrDamaged;
    // Said when the bytes of the file and of its journal could not be kept before a rollback.
    const char* journalNotKept;
    // Said when the check after a rollback could not be finished: both were put back as they were.
    const char* journalPutBack;
    // Said when the kept bytes could not be put back: the copies stay under their names.
    const char* putBackFailed;
    // Said when a journal could not be rolled back: it is all that can still put the file right.
    const char* journalKept;
    // Said when a journal's playback damaged the file: the journal is another file's, and
    // `setAsideName` is its name now.
    std::string (*foreignJournal)(const std::string& setAsideName);
    // Said when the engine could not end a transaction without saving.
    const char* rollbackFailed;
};

// Keys a freshly opened handle before its first read. Raises RuntimeError when the engine
// refuses.
using KeyFile = void (*)(sqlite3* db, std::string_view key);

// What the program tells the data layer about the files it opens: how they are keyed and the
// words for what goes wrong. Installed once at start-up, before the first file is opened; until
// then the engine's own key settings and plain words serve.
struct FileProfile {
    KeyFile keyFile;
    EngineWords words;
};

void useFileProfile(const FileProfile& profile);
const FileProfile& fileProfile();

inline const EngineWords& engineWords() {
    return fileProfile().words;
}

}  // namespace talvo
