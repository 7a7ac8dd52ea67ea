#pragma once

namespace talvo {

// Settles the engine's process-wide settings before its first use: called before every
// connection is opened. The engine keeps no count of its memory in use (nothing here reads
// it), so an allocation takes no process-wide lock: with the report's and the backup's threads
// alive, each such lock is an atomic operation on every allocation of the run.
void setUpEngine();

}  // namespace talvo
