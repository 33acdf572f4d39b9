// A console program for the Windows process tests, one behaviour per first argument:
//   args A B ...     prints each argument it got as [A][B]..., in UTF-8
//   streams CODE     writes two CR LF lines on standard output, one on standard error
//   big              a megabyte on each stream, in turns, so that both pipes fill up
//   utf8             writes "é€" in UTF-8
//   copy out|err FILE  writes the file's bytes to standard output or standard error
//   endless out|err FILE  writes "hi" lines there without end; makes FILE once it has
//                    written 21 MB, well past what the editor keeps
//   exit CODE        ends with that status
//   crash            ends by an access violation
//   tree FILE        starts "sleep" (which inherits its streams), writes that child's
//                    process ID to FILE, then never ends
//   sleep            never ends
#include <windows.h>

#include <shellapi.h>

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
    // Written whole under another name first, so the test never reads half of it.
    const std::wstring partial = std::wstring(file) + L".part";
    const HANDLE out = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string pid = std::to_string(info.dwProcessId);
    DWORD written = 0;
    ::WriteFile(out, pid.data(), DWORD(pid.size()), &written, nullptr);
    ::CloseHandle(out);
    ::MoveFileW(partial.c_str(), file);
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

int print_without_end(DWORD which, const wchar_t *file) {
    std::string chunk;
    while (chunk.size() < 65535) chunk += "hi\n";  // whole lines, so every chunk is alike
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
        return print_without_end(stream_named(argv[2]), argv[3]);
    } else if (mode == L"exit" && argc > 2) {
        return _wtoi(argv[2]);
    } else if (mode == L"crash") {
        *static_cast<volatile int *>(nullptr) = 1;
    } else if (mode == L"tree" && argc > 2) {
        return start_sleeper_and_wait(argv[2]);
    } else if (mode == L"sleep") {
        ::Sleep(INFINITE);
    } else {
        return 100;
    }
    return 0;
}
