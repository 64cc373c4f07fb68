#pragma once

namespace view {

// From now on, whenever the calling thread's event loop is about to wait (no event left to
// handle), the freed memory that the program asked to hand back
// (common::platform::releaseFreedMemorySoon) is handed back: once a crowded room has emptied or
// a long log has been replaced, after the messages that did it rather than in the middle of
// them. Call once the QApplication exists; again, it changes nothing.
void releaseFreedMemoryWhenIdle();

} // namespace view
