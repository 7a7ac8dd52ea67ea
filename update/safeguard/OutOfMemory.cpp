/*
 * Builds the message for a run that ran out of memory, and recognises the exceptions that mean
 * memory ran out.
 */
#include "OutOfMemory.h"

#include <new>
#include <system_error>

#include "FileWords.h"
#include "platform/EngineMessage.h"

namespace talvo::update {

RuntimeError outOfMemoryError(const Connection& connection, bool dryRun) {
    // Only a real run whose transaction has already committed has saved anything; a preview never
    // writes the file.
    const bool saved = !dryRun && connection.hasCommitted();
    return memoryShortage(saved
                              ? "本次更新已经保存到数据库中，但随后的工作（例如更新明细）没有完成。"
                              : nothingChanged);
}

bool saysMemoryRanOut(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return true;
    auto* system = dynamic_cast<const std::system_error*>(&error);
    return system && system->code() == std::errc::resource_unavailable_try_again;
}

}  // namespace talvo::update
