// The compiler of the Windows downloads: <the editor's folder>\gcc\bin\gcc.exe.
#include "bundled_compiler.h"

#include <windows.h>

#include <string>

namespace {

// The folder ravo.exe was started from, without a separator at the end.
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // a long path was cut short
    }
    const auto slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Whether a command line that starts with "gcc" would start something: SearchPath looks
// where CreateProcess does (the editor's folder, the current one, the system's folders,
// then PATH), and CreateProcess adds ".exe" to a name without an ending.
bool gcc_on_search_path() {
    wchar_t found[MAX_PATH];
    return ::SearchPathW(nullptr, L"gcc.exe", nullptr, MAX_PATH, found, nullptr) > 0;
}

std::wstring search_path() {
    const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(L"PATH", value.data(), size));
    return value;
}

}  // namespace

// The environment block changed here is the one CreateProcess hands on to children that
// are given none of their own, as every child of the editor is.
void add_bundled_compiler() {
    if (gcc_on_search_path()) return;
    const std::wstring folder = program_folder();
    if (folder.empty()) return;
    const std::wstring bin = folder + L"\\gcc\\bin";
    if (::GetFileAttributesW((bin + L"\\gcc.exe").c_str()) == INVALID_FILE_ATTRIBUTES) return;
    std::wstring path = search_path();
    if (!path.empty() && path.back() != L';') path += L';';
    ::SetEnvironmentVariableW(L"PATH", (path + bin).c_str());
}
