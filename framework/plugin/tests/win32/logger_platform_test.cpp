/*
 * Tests on Windows that the log sink chosen from KORVEL_LOG sends lines to the debugger output.
 * One test reads the sink directly. The others start framework_log_child.exe from the test
 * executable's folder as a debuggee, join every string it sends to the debugger into one text, and
 * look for the info line, or the fatal line and its stack, in that text. Each test sets or removes
 * KORVEL_LOG before its work and removes it afterwards.
 */
#include "framework/logger.h"

#include "test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace fw {
namespace {

// "windbg" names the debugger output whether or not one listens.
TEST(LogSinkWin32, WinDbgIsTheDebuggerOutput) {
    // Case doesn't matter here: all three spellings must give the debugger sink and no file.
    for (const char* dest : {"windbg", "WinDbg", "WINDBG"}) {
        test::set_env("KORVEL_LOG", dest);
        const LogSink sink = log_sink_from_environment();
        EXPECT_TRUE(sink.debugger) << dest;
        EXPECT_EQ(sink.file, nullptr) << dest;
    }
    test::unset_env("KORVEL_LOG");
}

// One debugged run: each debug string the child sent, joined in the order they came, and its exit
// code, which stays 0 if no exit event arrived.
struct Child {
    std::string debug_output;
    DWORD exit_code = 0;
};

// Runs framework_log_child as its debugger, collecting what it sends to the debugger output.
Child run_child_under_debugger(const char* argument) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    // Keeps the path up to and including the last backslash, so the child is looked for next to
    // the test executable.
    program.resize(program.rfind(L'\\') + 1);
    program += L"framework_log_child.exe";
    std::wstring command = L"\"" + program + L"\" ";
    // Each byte is widened as it stands, so the argument must be ASCII; an empty argument leaves
    // only the quoted path and a space.
    for (const char* c = argument; *c; ++c) command += wchar_t(*c);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Child child;
    // DEBUG_ONLY_THIS_PROCESS makes this thread the debugger of the child alone, so
    // WaitForDebugEvent below gets the child's events.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return child;
    }
    for (;;) {
        DEBUG_EVENT event{};
        // After 60000 ms with no event the child is killed and the loop ends, leaving exit_code at
        // 0.
        if (!WaitForDebugEvent(&event, 60000)) {
            ADD_FAILURE() << "no debug event within a minute";
            TerminateProcess(process.hProcess, 1);
            break;
        }
        DWORD status = DBG_CONTINUE;
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
            const auto& info = event.u.DebugString;
            // The reported length can count a terminating zero; a trailing zero is dropped below
            // so that the strings join cleanly.
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, info.lpDebugStringData, text.data(), text.size(),
                              &read);
            // Shrinks to the bytes actually read, so a short or failed read leaves no zero padding
            // behind.
            text.resize(read);
            if (!text.empty() && text.back() == '\0') text.pop_back();
            child.debug_output += text;
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                   event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            // Exceptions other than breakpoints go back to the child unhandled, so the child
            // handles or ends on them as it would without a debugger. Breakpoints, such as the one
            // the loader raises at start, are continued.
            status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            // The image file handle and each DLL file handle come to the debugger open; closing
            // them here stops handles from piling up over the run.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        }
        const bool done = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        if (done) child.exit_code = event.u.ExitProcess.dwExitCode;
        // Each event must be continued before the child runs again; the exit event is continued
        // too, and only then does the loop end.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (done) break;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return child;
}

// With a debugger attached, the unset destination and "windbg" reach it; "stderr" does not.
TEST(LogSinkWin32, LinesReachAnAttachedDebugger) {
    struct Case {
        const char* dest;  // nullptr: unset
        bool to_debugger;
    };
    // An unset variable and an empty value both fall back to the debugger, while "stderr" keeps
    // lines away from it.
    for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"windbg", true},
                          Case{"WinDbg", true}, Case{"stderr", false}}) {
        if (c.dest)
            test::set_env("KORVEL_LOG", c.dest);
        else
            test::unset_env("KORVEL_LOG");
        const Child child = run_child_under_debugger("");
        const std::string label = c.dest ? c.dest : "unset";
        EXPECT_EQ(child.exit_code, 0u) << label;
        EXPECT_EQ(child.debug_output.find("[INFO] hello debugger\n") != std::string::npos,
                  c.to_debugger)
            << label << ": " << child.debug_output;
    }
    test::unset_env("KORVEL_LOG");
}

// A failed invariant sends its line and the stack, frames named by module and offset.
TEST(LogSinkWin32, FatalErrorSendsTheStackToTheDebugger) {
    test::set_env("KORVEL_LOG", "windbg");
    const Child child = run_child_under_debugger("fatal");
    test::unset_env("KORVEL_LOG");
    EXPECT_NE(child.exit_code, 0u);
    EXPECT_NE(child.debug_output.find("[ERROR] thread '"), std::string::npos) << child.debug_output;
    EXPECT_NE(child.debug_output.find("' failed: child invariant ("), std::string::npos)
        << child.debug_output;
    EXPECT_NE(child.debug_output.find("stack backtrace:\n"), std::string::npos)
        << child.debug_output;
    EXPECT_NE(child.debug_output.find("framework_log_child.exe+0x"), std::string::npos)
        << child.debug_output;
}

}  // namespace
}  // namespace fw
