#include "EngineSetup.h"

#include <sqlite3.h>

#include <mutex>

namespace talvo {

void setUpEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The answer is SQLITE_OK, or SQLITE_MISUSE when the engine was started already by a
        // caller that did not come through here (a test's raw handle): it then keeps counting,
        // which costs time and nothing else. Either way there is nothing to do about it.
        [[maybe_unused]] int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

}  // namespace talvo
