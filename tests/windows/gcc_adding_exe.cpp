// Stands in for MinGW-w64 gcc, which adds ".exe" to the name after -o: runs the compiler
// that RAVO_REAL_GCC names with the same arguments, that name ending in ".exe".
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::wstring quoted(const std::wstring &arg) { return L"\"" + arg + L"\""; }

}  // namespace

int main() {
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    wchar_t real[MAX_PATH];
    if (!::GetEnvironmentVariableW(L"RAVO_REAL_GCC", real, MAX_PATH)) return 90;
    std::wstring line = quoted(real);
    for (int i = 1; i < argc; ++i) {
        const bool output = i > 1 && std::wstring(argv[i - 1]) == L"-o";
        line += L" " + quoted(output ? std::wstring(argv[i]) + L".exe" : argv[i]);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(real, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        return 91;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    return int(code);
}
