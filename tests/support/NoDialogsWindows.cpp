// A program that the tests start on Windows (the program's twin, the
// counted program, the examples, test-child) ends on a crash, an abort or a
// Debug runtime's assertion without a dialog that waits for a click, and
// says what happened on standard error instead; the test then sees the end
// at once, well inside its time limit. GoogleTest does this for its own
// test programs only, and no packaged tool does it for the programs that a
// test starts, so each of them links this file (tests/CMakeLists.txt, on
// Windows only). Under a debugger nothing changes, so that a learner who
// debugs the program still stops where it failed.

#include <windows.h>

#include <cstdlib>

#if defined(_MSC_VER)
#include <crtdbg.h>
#endif

namespace {

bool TurnDialogsOff()
{
    if (IsDebuggerPresent() != 0) {
        return false;
    }
    // No Windows Error Reporting dialog for a crash, and no message box for a
    // missing disk or file.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOALIGNMENTFAULTEXCEPT | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // The runtime's own errors (a pure virtual call, say) go to standard error.
    _set_error_mode(_OUT_TO_STDERR);
#if defined(_MSC_VER)
    // Microsoft's runtime: abort() neither shows its message box nor asks
    // Windows Error Reporting for a dump, and the Debug heap's assertions
    // (a block deleted twice) and errors are written to standard error.
    // In a Release build the last four are macros that do nothing.
    _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
    (void)_CrtSetReportMode(_CRT_ASSERT, _CRTDBG_MODE_FILE);
    (void)_CrtSetReportFile(_CRT_ASSERT, _CRTDBG_FILE_STDERR);
    (void)_CrtSetReportMode(_CRT_ERROR, _CRTDBG_MODE_FILE);
    (void)_CrtSetReportFile(_CRT_ERROR, _CRTDBG_FILE_STDERR);
#endif
    return true;
}

// Before main runs, and before any other object of the program is made.
const bool kDialogsOff = TurnDialogsOff();

}  // namespace
