/*
 * Picks the out-of-memory message: only a real run whose connection has committed says the update
 * is saved; every other case says nothingChanged.
 */
#include "OutOfMemory.h"

#include "FileWords.h"
#include "platform/EngineMessage.h"

namespace talvo::update {

RuntimeError outOfMemoryError(const Connection& connection, bool dryRun) {
    const bool saved = !dryRun && connection.hasCommitted();
    return memoryShortage(saved
                              ? "本次更新已经保存到数据库中，但随后的工作（例如更新明细）没有完成。"
                              : nothingChanged);
}

}  // namespace talvo::update
