// A console program for the Windows process tests, one behaviour per first argument:
//   args A B ...     prints each argument it got as [A][B]..., in UTF-8
//   streams CODE     writes two CR LF lines on standard output, one on standard error
//   big              a megabyte on each stream, in turns, so that both pipes fill up
//   utf8             writes "é€" in UTF-8
//   copy out|err FILE  writes the file's bytes to standard output or standard error
//   endless out|err FILE [gbk]  writes "hi" lines there without end (gbk: "x", then
//                    "\u4e2d" in GBK without line breaks); makes FILE once it has written
//                    21 MB, well past what the editor keeps
//   exit CODE        ends with that status
//   crash            ends by an access violation
//   tree FILE        starts "sleep" (which inherits its streams), writes that child's
//                    process ID to FILE, then never ends
//   sleep            never ends
//   stdin            reads its standard input to the end, then prints [what came]EOF
//   detach DIR THEN  starts "await DIR" detached, holding none of its streams, waits until
//                    that one has written DIR\pid, then ends with status 0 (THEN "exit")
//                    or never ends (THEN "sleep")
//   await DIR        writes its process ID to DIR\pid, waits until DIR\go exists, then
//                    writes DIR\marker and ends
//   handle VALUE     writes "leaked" to the handle of that number, should it have one
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void write(DWORD which, const std::string &bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

std::string utf8(const wchar_t *text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Written whole under another name first, so the test never reads half of it.
void write_file(const std::wstring &file, const std::string &bytes) {
    const std::wstring partial = file + L".part";
    const HANDLE out = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(out);
    ::MoveFileW(partial.c_str(), file.c_str());
}

bool exists(const std::wstring &file) {
    return ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Through the C runtime, as a user's program reads it.
int print_stdin() {
    std::string got;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) got.append(buffer, n);
    write(STD_OUTPUT_HANDLE, "[" + got + "]EOF");
    return 0;
}

// As "start notepad" does: a program of its own, no streams shared, no handles inherited.
int start_detached(const std::wstring &dir, const std::wstring &then) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + self + L"\" await \"" + dir + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                          nullptr, nullptr, &startup, &info))
        return 2;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    while (!exists(dir + L"\\pid")) ::Sleep(20);
    if (then == L"sleep") ::Sleep(INFINITE);
    return 0;
}

int await_go(const std::wstring &dir) {
    write_file(dir + L"\\pid", std::to_string(::GetCurrentProcessId()));
    // Not forever: a test that failed before saying "go" leaves nothing running for long.
    for (int i = 0; i < 6000 && !exists(dir + L"\\go"); ++i) ::Sleep(50);
    write_file(dir + L"\\marker", "lived on");
    return 0;
}

int write_to_handle(const wchar_t *value) {
    const HANDLE handle = reinterpret_cast<HANDLE>(std::wcstoull(value, nullptr, 10));
    DWORD written = 0;
    const bool wrote = ::WriteFile(handle, "leaked", 6, &written, nullptr);
    write(STD_ERROR_HANDLE, wrote ? "written" : "no such handle");
    return 0;
}

int start_sleeper_and_wait(const wchar_t *file) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = std::wstring(L"\"") + self + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        return 2;
    write_file(file, std::to_string(info.dwProcessId));
    ::Sleep(INFINITE);
    return 0;
}

DWORD stream_named(const std::wstring &name) {
    return name == L"err" ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
}

int copy_file(DWORD which, const wchar_t *file) {
    const HANDLE in = ::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 2;
    std::string buffer(1 << 16, '\0');
    DWORD n = 0;
    while (::ReadFile(in, buffer.data(), DWORD(buffer.size()), &n, nullptr) && n > 0)
        write(which, buffer.substr(0, n));
    ::CloseHandle(in);
    return 0;
}

int print_without_end(DWORD which, const wchar_t *file, bool gbk) {
    std::string chunk;
    if (gbk) write(which, "x");
    while (chunk.size() < 65535) chunk += gbk ? "\xd6\xd0" : "hi\n";  // every chunk alike
    for (long long written = 0;;) {
        write(which, chunk);
        written += (long long)chunk.size();
        if (written >= 21000000 && written < 21000000 + (long long)chunk.size())
            ::CloseHandle(::CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    }
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"args") {
        std::string out;
        for (int i = 2; i < argc; ++i) {
            out += '[';
            out += utf8(argv[i]);
            out += ']';
        }
        write(STD_OUTPUT_HANDLE, out);
    } else if (mode == L"streams" && argc > 2) {
        write(STD_OUTPUT_HANDLE, "out1\r\nout2\r\n");
        write(STD_ERROR_HANDLE, "err\r\n");
        return _wtoi(argv[2]);
    } else if (mode == L"big") {
        const std::string chunk(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i) {
            write(STD_OUTPUT_HANDLE, chunk);
            write(STD_ERROR_HANDLE, chunk);
        }
    } else if (mode == L"utf8") {
        write(STD_OUTPUT_HANDLE, "\xc3\xa9\xe2\x82\xac");
    } else if (mode == L"copy" && argc > 3) {
        return copy_file(stream_named(argv[2]), argv[3]);
    } else if (mode == L"endless" && argc > 3) {
        return print_without_end(stream_named(argv[2]), argv[3], argc > 4 && argv[4] == std::wstring(L"gbk"));
    } else if (mode == L"exit" && argc > 2) {
        return _wtoi(argv[2]);
    } else if (mode == L"crash") {
        *static_cast<volatile int *>(nullptr) = 1;
    } else if (mode == L"tree" && argc > 2) {
        return start_sleeper_and_wait(argv[2]);
    } else if (mode == L"sleep") {
        ::Sleep(INFINITE);
    } else if (mode == L"stdin") {
        return print_stdin();
    } else if (mode == L"detach" && argc > 3) {
        return start_detached(argv[2], argv[3]);
    } else if (mode == L"await" && argc > 2) {
        return await_go(argv[2]);
    } else if (mode == L"handle" && argc > 2) {
        return write_to_handle(argv[2]);
    } else {
        return 100;
    }
    return 0;
}
