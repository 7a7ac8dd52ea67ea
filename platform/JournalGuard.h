#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace talvo {

namespace os {
class Medium;
}

// The bytes of a database file and of the hot journal beside it, kept before the engine may
// roll the journal back: a journal copied in from another file would otherwise write that
// file's pages into this one, and nothing could undo it. Both copies are whole and synced
// under names that say what they are ("<file>.日志回滚前-…", "<file>-journal.日志回滚前-…"),
// and stay there until they are put back or discarded: an error on the way leaves them for
// whoever looks after the file.
class JournalGuard {
  public:
    // Nothing is kept (and nothing returned) when no hot journal lies beside the file. Raises
    // os::CopyError when the copies cannot be made: nothing was changed then.
    static std::optional<JournalGuard> keepIfHot(const std::string& databasePath, std::time_t now);

    // The journal is no longer beside the file: the engine played it back (or ignored it).
    bool journalGone() const;
    // The file's bytes are those kept: the engine changed nothing.
    bool fileUnchanged() const;

    // Puts the kept bytes of the file back in its place (the kept copy is renamed over it and
    // the folder synced), and the journal: set aside as "<file>-journal.不属于此文件-…" when
    // `foreign`, else put back beside the file as it was, before the file. Returns the
    // journal's path now. Raises os::CopyError when the journal cannot be put back beside the
    // file (another writer's journal stands there) or the file not in its place.
    std::string putBack(bool foreign);
    // The copies are no longer needed.
    void discard();

    const std::string& keptFilePath() const { return keptFile_; }

  private:
    JournalGuard(std::string databasePath, std::string keptFile, std::string keptJournal,
                 std::time_t now);

    void putFileBack(const os::Medium& medium);

    std::string databasePath_, keptFile_, keptJournal_;
    std::time_t now_;
};

// A journal the engine would roll back: present and its first byte not zero (a committed
// journal kept in place starts with zeros).
bool hotJournalBeside(const std::string& databasePath);

}  // namespace talvo
