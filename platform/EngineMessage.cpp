/*
 * Turns SQLite result codes and messages into the program's error texts. engineError puts a
 * sentence from the file profile's wording first, then a detail line with the numeric code, its
 * primary name and the engine's text, then any extra text. damagedFile and memoryShortage are
 * fixed cases of engineError. The remaining helpers read a code back out of a check finding, class
 * a code as meaning a damaged file, and cut long text at a character boundary.
 */
#include "EngineMessage.h"

#include <sqlite3.h>

#include "FileProfile.h"

namespace talvo {

namespace {

const char* codeName(int engineCode) {
    // The low byte of an extended code is its primary code, so every extended I/O error is named
    // SQLITE_IOERR; codes outside the list get the bare "SQLITE".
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
    // The engine's own text for the code stands in when no text is given; the number shown is the
    // full code, not only the primary one.
    std::string text = engineText.empty() ? sqlite3_errstr(engineCode) : engineText;
    return "数据库引擎代码 " + std::to_string(engineCode) + "（" + codeName(engineCode) + "）：" +
           text;
}

namespace {

// The engine says so when a statement names a table or a column that the file does not have.
bool namesWhatTheFileLacks(int engineCode, const std::string& engineText) {
    // Matched only as a prefix of a plain SQLITE_ERROR text; in that case the profile's
    // lacks-table sentence replaces the code's sentence.
    return (engineCode & 0xff) == SQLITE_ERROR && (engineText.rfind("no such table", 0) == 0 ||
                                                   engineText.rfind("no such column", 0) == 0);
}

}  // namespace

RuntimeError engineError(int engineCode, const std::string& engineText, const std::string& more) {
    const EngineWords& words = engineWords();
    std::string sentence = namesWhatTheFileLacks(engineCode, engineText)
                               ? std::string(words.lacksTableOrColumn)
                               : words.sentence(engineCode);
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
    // Digits are read up to the first non-digit, and no further once the value reaches 100000, so
    // a long run cannot overflow. Example: "… error code=11 …" gives 11; a missing marker or no
    // digits gives 0.
    for (size_t i = at + std::char_traits<char>::length(marker);
         i < finding.size() && finding[i] >= '0' && finding[i] <= '9' && code < 100000; ++i)
        code = code * 10 + (finding[i] - '0');
    return code;
}

bool saysFileIsDamaged(int engineCode) {
    int primary = engineCode & 0xff;
    // NOTADB counts as damage too, alongside CORRUPT.
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

RuntimeError damagedFile(const std::string& more) {
    // Empty engine text makes engineDetail fall back to the engine's own text for SQLITE_CORRUPT.
    return engineError(SQLITE_CORRUPT, "", more);
}

RuntimeError memoryShortage(const std::string& more) {
    return engineError(SQLITE_NOMEM, "std::bad_alloc", more);
}

std::string shortenedText(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // Example: maxBytes 4 with "ab工", whose last character takes bytes 2 to 4: cut steps back from
    // 4 to 2, giving "ab…". The ellipsis is added beyond maxBytes.
    size_t cut = maxBytes;
    // A UTF-8 character's continuation bytes are 10xxxxxx: step back to the byte that begins it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "…";
}

}  // namespace talvo
