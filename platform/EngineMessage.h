#pragma once

#include <string>

#include "RuntimeError.h"

namespace talvo {

// The line under the sentence with the engine's own words: "数据库引擎代码
// 13（SQLITE_FULL）：database or disk is full".
std::string engineDetail(int engineCode, const std::string& engineText);

// A database error: the sentence the program's words give for the code, the engine's detail line,
// then `more` (further lines, if any).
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
