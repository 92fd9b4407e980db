// The platform's own clean-ups at the end of a process, as Windows calls each DLL's detach.
//
// ExitProcess ends the process without the program's atexit list, but Windows still lets
// every loaded DLL clean up; a DLL folder of ours that leaves something in the machine for
// the life of the process (a window snapshot, say) registers its clean-up here. The list
// runs once: from ExitProcess, or from the C runtime's exit when the program returns.
// A clean-up runs while other threads may still be stopped anywhere, so it must not wait
// for a lock they might hold.
#pragma once

namespace k32 {

void AtProcessDetach(void (*cleanUp)());

// Runs the clean-ups registered so far, once.
void RunProcessDetach();

} // namespace k32
