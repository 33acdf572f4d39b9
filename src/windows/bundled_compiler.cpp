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

// Windows holds a variable of at most 32,767 characters, its final zero included. Past
// that SetEnvironmentVariableW fails, or (Wine) keeps a shortened value: the value is
// read back, so that neither goes unnoticed, and on failure the old one is put back.
constexpr std::size_t longest_variable = 32767;

void restore_search_path(const std::wstring &old_path) {
    ::SetEnvironmentVariableW(L"PATH", old_path.empty() ? nullptr : old_path.c_str());
}

// Why the search path could not be set to the new one; empty when it was. The error is
// taken before anything else is called: reading the value back sets it to 0.
QString set_search_path(const std::wstring &old_path, const std::wstring &new_path) {
    if (new_path.size() >= longest_variable) return QStringLiteral("it would pass 32,767 characters");
    if (!::SetEnvironmentVariableW(L"PATH", new_path.c_str())) {
        const DWORD error = ::GetLastError();
        restore_search_path(old_path);
        return QStringLiteral("Windows error %1").arg(error);
    }
    const std::wstring kept = search_path();
    if (kept == new_path) return {};
    restore_search_path(old_path);
    return QStringLiteral("Windows kept %1 of its %2 characters").arg(kept.size()).arg(new_path.size());
}

}  // namespace

// The environment block changed here is the one CreateProcess hands on to children that
// are given none of their own, as every child of the editor is.
QString add_bundled_compiler() {
    if (gcc_on_search_path()) return {};
    const std::wstring folder = program_folder();
    if (folder.empty()) return {};
    const std::wstring bin = folder + L"\\gcc\\bin";
    if (::GetFileAttributesW((bin + L"\\gcc.exe").c_str()) == INVALID_FILE_ATTRIBUTES) return {};
    const std::wstring path = search_path();
    const std::wstring separator = path.empty() || path.back() == L';' ? L"" : L";";
    const QString failure = set_search_path(path, path + separator + bin);
    if (failure.isEmpty()) return {};
    return QStringLiteral("cannot add %1 to the search path (F5 finds no gcc): %2")
        .arg(QString::fromStdWString(bin), failure);
}
