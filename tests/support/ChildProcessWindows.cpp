// The child process on Windows: CreateProcessW with anonymous pipes, the NUL
// device, and a missing handle where a stream is closed. The tests hold text
// as UTF-8; it becomes UTF-16 here, at the Windows API, because the narrow
// calls would read it in the machine's ANSI code page (936 on a
// Chinese-language Windows, where C:\Users\张三\ is an ordinary home).

#include "ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cwctype>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using child_process::Clock;
using child_process::kPollInterval;
using child_process::kReadChunk;
using child_process::Reading;
using child_process::ReadPipes;

// A handle of the test's own, closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE opened) : handle(opened) {}
    ~Handle() { Reset(); }

    Handle(Handle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    [[nodiscard]] HANDLE Get() const { return handle; }

    void Reset()
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
        handle = nullptr;
    }

private:
    HANDLE handle = nullptr;
};

// Reports a failed call with the error that it left. The caller reads
// GetLastError() first, right after the call, before anything else can
// change it.
[[noreturn]] void Fail(const char* what, DWORD error)
{
    throw std::runtime_error(std::string(what) + " failed with error " + std::to_string(error) + ": " +
                             std::system_category().message(static_cast<int>(error)));
}

// The UTF-16 form of UTF-8 text, or nothing for bytes that are not UTF-8,
// which have none.
std::optional<std::wstring> Utf16(const std::string& text)
{
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength);
    return wide;
}

std::wstring Wide(const std::string& text)
{
    std::optional<std::wstring> wide = Utf16(text);
    if (!wide) {
        throw std::invalid_argument("text for Windows that is not UTF-8");
    }
    return *std::move(wide);
}

SECURITY_ATTRIBUTES Inheritable()
{
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = static_cast<DWORD>(sizeof attributes);
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// One standard stream of the child: the handle it gets, and the test's end
// of it when it is a pipe.
struct Stream {
    Handle child;
    Handle test;
};

// A pipe of which only the child's end is inherited.
Stream Pipe(bool childReads)
{
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inheritable, 0) == FALSE) {
        Fail("CreatePipe", GetLastError());
    }
    Stream stream;
    stream.child = Handle(childReads ? readEnd : writeEnd);
    stream.test = Handle(childReads ? writeEnd : readEnd);
    if (SetHandleInformation(stream.test.Get(), HANDLE_FLAG_INHERIT, 0) == FALSE) {
        Fail("SetHandleInformation", GetLastError());
    }
    return stream;
}

Stream Connect(Wire wire, bool isInput)
{
    switch (wire) {
    case Wire::Pipe:
        return Pipe(isInput);
    case Wire::Null: {
        SECURITY_ATTRIBUTES inheritable = Inheritable();
        Stream stream;
        HANDLE device = CreateFileW(L"NUL", isInput ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            Fail("opening NUL", GetLastError());
        }
        stream.child = Handle(device);
        return stream;
    }
    case Wire::Failing: {
        // With its reader gone, every write to the pipe fails.
        Stream stream = Pipe(false);
        stream.test.Reset();
        return stream;
    }
    case Wire::Closed:
        return {};
    case Wire::FillsUp:
        throw std::runtime_error(CannotWire(wire).value_or("cannot wire an output that fills up"));
    }
    return {};
}

// One argument as the C runtime's command-line parser reads it back: quoted
// when it is empty or holds a blank or a quote, with the backslashes before
// a quote doubled.
std::string Quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char character : argument) {
        if (character == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(character == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(character);
    }
    quoted.append(2 * backslashes, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = Quoted(program);
    for (const std::string& argument : arguments) {
        line += ' ' + Quoted(argument);
    }
    return line;
}

// The name of an environment entry, in upper case, as Windows compares them.
// A leading '=' belongs to the name (the "=C:" entries).
std::wstring NameOf(const std::wstring& entry)
{
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t letter) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter))); });
    return name;
}

// The test's own environment, to hand on to the child. Windows gives it as
// a run of C strings ended by an empty one, which only pointer steps walk.
std::vector<std::wstring> InheritedEnvironment()
{
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return entries;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::char_traits<wchar_t>::length(entry) + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

// The inherited environment with the extra settings in place of any entries
// of the same names, as a block of strings ended by an empty one.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::wstring> extra;
    std::vector<std::wstring> names;
    for (const std::string& entry : extraEnvironment) {
        extra.push_back(Wide(entry));
        names.push_back(NameOf(extra.back()));
    }
    std::vector<std::wstring> entries;
    for (const std::wstring& entry : InheritedEnvironment()) {
        if (std::find(names.begin(), names.end(), NameOf(entry)) == names.end()) {
            entries.push_back(entry);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());

    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Reads the pipes, one for each reading, as the shared read loop asks.
// Anonymous pipes cannot be waited on with a time limit, so this looks at
// each of them in turn, reads what is there, and when nothing was, waits a
// few milliseconds (or `wait`, if that is less) before it says so. A null
// handle, a pipe that has gone or was never there, has ended.
ReadPipes LookAtEach(std::vector<HANDLE> pipes)
{
    return [pipes = std::move(pipes)](std::vector<Reading>& readings, std::chrono::milliseconds wait) {
        std::array<char, kReadChunk> buffer{};
        bool cameIn = false;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            Reading& reading = readings[i];
            if (reading.Done()) {
                continue;
            }
            DWORD available = 0;
            if (pipes[i] == nullptr || PeekNamedPipe(pipes[i], nullptr, 0, nullptr, &available, nullptr) == FALSE) {
                reading.ended = true;  // no pipe, or its writer has gone and it is empty
                continue;
            }
            if (available == 0) {
                continue;
            }
            const std::size_t wanted = std::min({static_cast<std::size_t>(available), buffer.size(), reading.Room()});
            DWORD got = 0;
            if (ReadFile(pipes[i], buffer.data(), static_cast<DWORD>(wanted), &got, nullptr) == FALSE || got == 0) {
                reading.ended = true;
                continue;
            }
            reading.bytes.append(buffer.data(), static_cast<std::size_t>(got));
            cameIn = true;
        }
        if (!cameIn) {
            std::this_thread::sleep_for(std::min(wait, kPollInterval));
        }
    };
}

// A job object that ends every process in it when it is closed: the child
// and whatever it starts, as a process group ends on POSIX. Null where the
// system cannot make one.
Handle JobThatEndsItsProcesses()
{
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.Get() == nullptr ||
        SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) == FALSE) {
        return {};
    }
    return job;
}

// The list of the handles that a child inherits, and no other: without it,
// a child would inherit every inheritable handle of the test process, those
// of other children's pipes included.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> inherited) : handles(std::move(inherited))
    {
        SIZE_T size = 0;
        // The first call only says how much room the list takes.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        if (InitializeProcThreadAttributeList(List(), 1, 0, &size) == FALSE) {
            Fail("InitializeProcThreadAttributeList", GetLastError());
        }
        if (UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                      handles.size() * sizeof(HANDLE), nullptr, nullptr) == FALSE) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(List());
            Fail("UpdateProcThreadAttribute", error);
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(List()); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    InheritedHandles(InheritedHandles&&) = delete;
    InheritedHandles& operator=(InheritedHandles&&) = delete;

    // The list is an opaque block of the size that Windows asked for.
    LPPROC_THREAD_ATTRIBUTE_LIST List()
    {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
            storage.data());
    }

private:
    std::vector<HANDLE> handles;  // the list points into these; they must outlive it
    std::vector<std::byte> storage;
};

DWORD Milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(duration.count(), 0));
}

}  // namespace

struct ChildProcess::Handles {
    Handle job;  // the child's and its own children's, or null
    Handle process;
    Handle input;
    Handle output;
    Handle error;
    std::optional<std::uint32_t> status;  // the exit code, once the child has ended
    // What the child wrote while the test wrote to it, for the next read.
    std::string outputCame;
    std::string errorCame;

    [[nodiscard]] bool Ended() const { return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0; }

    // Ends the child and every process it started.
    void EndGroup() const
    {
        if (job.Get() == nullptr || TerminateJobObject(job.Get(), 1) == FALSE) {
            TerminateProcess(process.Get(), 1);
        }
    }
};

std::optional<std::string> CannotPass(const std::string& argument)
{
    if (!Utf16(argument)) {
        return std::string("a Windows command line is UTF-16 text, and bytes that are not UTF-8 have no UTF-16 form");
    }
    return std::nullopt;
}

std::optional<std::string> CannotUseLocale(const std::string& /*name*/)
{
    // Windows takes no locale from LC_ALL or LANG; there the rows show that
    // such settings change nothing either.
    return std::nullopt;
}

std::optional<std::string> CannotWire(Wire wire)
{
    if (wire == Wire::FillsUp) {
        return std::string("Windows has no limit on the size of the files that one process writes, the way to ") +
               "make writes fail mid-run on POSIX";
    }
    return std::nullopt;
}

std::size_t OpenHandleCount()
{
    // Windows counts them; Wine answers 0 whatever is open, so there the
    // check that uses this shows nothing.
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) == FALSE) {
        Fail("GetProcessHandleCount", GetLastError());
    }
    return count;
}

std::string InTextMode(const std::string& lines)
{
    std::string text;
    for (const char character : lines) {
        if (character == '\n') {
            text.push_back('\r');
        }
        text.push_back(character);
    }
    return text;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment, Wire input, Wire output)
    : handles(std::make_unique<Handles>())
{
    Stream in = Connect(input, true);
    Stream out = Connect(output, false);
    Stream err = Connect(Wire::Pipe, false);

    // Only the child's three streams are inherited; a stream that is closed
    // has no handle.
    std::vector<HANDLE> inherited;
    for (const Stream* stream : {&in, &out, &err}) {
        if (stream->child.Get() != nullptr) {
            inherited.push_back(stream->child.Get());
        }
    }
    InheritedHandles inheritedOnly(inherited);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.child.Get();
    startup.StartupInfo.hStdOutput = out.child.Get();
    startup.StartupInfo.hStdError = err.child.Get();
    startup.lpAttributeList = inheritedOnly.List();

    const std::wstring programPath = Wide(program);
    std::wstring commandLine = Wide(CommandLine(program, arguments));
    std::vector<wchar_t> environment = EnvironmentBlock(extraEnvironment);
    // The child starts suspended, so that it is in its job before it can
    // start a process of its own.
    PROCESS_INFORMATION started{};
    if (CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, environment.data(),
                       nullptr, &startup.StartupInfo, &started) == FALSE) {
        const DWORD error = GetLastError();
        Fail(("starting " + program).c_str(), error);
    }
    const Handle thread(started.hThread);
    handles->process = Handle(started.hProcess);
    handles->job = JobThatEndsItsProcesses();
    if (handles->job.Get() != nullptr && AssignProcessToJobObject(handles->job.Get(), started.hProcess) == FALSE) {
        handles->job.Reset();  // a system that cannot: the child alone is ended
    }
    if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        const DWORD error = GetLastError();
        TerminateProcess(started.hProcess, 1);
        Fail("ResumeThread", error);
    }
    handles->input = std::move(in.test);
    handles->output = std::move(out.test);
    handles->error = std::move(err.test);
    // The child's ends close as this scope ends; while the test kept one,
    // reading the output pipe would never come to its end.
}

ChildProcess::~ChildProcess()
{
    handles->input.Reset();
    handles->output.Reset();
    handles->error.Reset();
    handles->EndGroup();
    WaitForSingleObject(handles->process.Get(), INFINITE);
}

bool ChildProcess::Write(const std::string& bytes)
{
    if (handles->input.Get() == nullptr) {
        return false;
    }
    // An anonymous pipe cannot be written without blocking, so another thread
    // writes while this one reads what the child writes meanwhile: a child
    // that answers as it reads would otherwise fill its output and stop
    // reading.
    std::atomic<bool> done{false};
    bool wrote = false;
    std::thread writer([&] {
        DWORD written = 0;
        wrote = WriteFile(handles->input.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
                    FALSE &&
                written == bytes.size();
        done.store(true);
    });
    const auto deadline = Clock::now() + kRunLimit;
    std::vector<Reading> readings{{std::string::npos, {}}, {std::string::npos, {}}};
    child_process::ReadTogether(readings, deadline, LookAtEach({handles->output.Get(), handles->error.Get()}),
                                [&] { return done.load(); });
    while (!done.load() && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollInterval);
    }
    // A child that has not taken the bytes by the deadline is ended, which
    // ends the write.
    const bool inTime = done.load();
    if (!inTime) {
        handles->EndGroup();
    }
    writer.join();
    handles->outputCame += readings[0].bytes;
    handles->errorCame += readings[1].bytes;
    return inTime && wrote;
}

std::string ChildProcess::ReadOutput(std::size_t count, std::chrono::milliseconds timeout)
{
    return child_process::ReadFrom(handles->outputCame, count, timeout, LookAtEach({handles->output.Get()}));
}

std::string ChildProcess::ReadError(std::size_t count, std::chrono::milliseconds timeout)
{
    return child_process::ReadFrom(handles->errorCame, count, timeout, LookAtEach({handles->error.Get()}));
}

ChildProcess::Streams ChildProcess::ReadToEnd(std::chrono::milliseconds timeout)
{
    std::vector<Reading> readings{{std::string::npos, std::move(handles->outputCame)},
                                  {std::string::npos, std::move(handles->errorCame)}};
    // Once the child has ended, so does its job: a process that it started
    // and that still holds a pipe open would otherwise keep the test waiting.
    bool jobEnded = false;
    child_process::ReadTogether(readings, Clock::now() + timeout,
                                LookAtEach({handles->output.Get(), handles->error.Get()}), [&] {
                                    if (!jobEnded && handles->Ended()) {
                                        handles->EndGroup();
                                        jobEnded = true;
                                    }
                                    return false;
                                });
    return {std::move(readings[0].bytes), std::move(readings[1].bytes)};
}

Exit ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
    if (!handles->status) {
        if (WaitForSingleObject(handles->process.Get(), Milliseconds(timeout)) != WAIT_OBJECT_0) {
            return Exit::Running(timeout);
        }
        DWORD code = 0;
        if (GetExitCodeProcess(handles->process.Get(), &code) == FALSE) {
            Fail("GetExitCodeProcess", GetLastError());
        }
        handles->status = code;
    }
    // A process that an exception ended has the exception's code as its exit
    // code; those codes are the ones with both top bits set.
    constexpr std::uint32_t kErrorSeverity = 0xC0000000;
    if ((*handles->status & kErrorSeverity) == kErrorSeverity) {
        return {Exit::How::Killed, *handles->status};
    }
    return Exit::Status(*handles->status);
}

std::string KilledBy(std::uint32_t code)
{
    // The names of the exceptions that end a broken program.
    constexpr std::array<std::pair<std::uint32_t, const char*>, 4> kNames{{{0xC0000005, "access violation"},
                                                                           {0xC0000374, "heap corruption"},
                                                                           {0xC0000409, "stack buffer overrun"},
                                                                           {0xC00000FD, "stack overflow"}}};
    std::ostringstream named;
    named << "exception 0x" << std::hex << std::uppercase << code;
    const auto* const known =
        std::find_if(kNames.begin(), kNames.end(), [&](const auto& name) { return name.first == code; });
    if (known != kNames.end()) {
        named << " (" << known->second << ")";
    }
    return named.str();
}
