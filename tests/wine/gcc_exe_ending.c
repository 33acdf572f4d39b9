/* A gcc.exe for the tests under Wine that behaves as MinGW-w64 gcc does about the
 * executable's name: "gcc SRC -o OUT" writes OUT.exe. It finds the next gcc.exe on the
 * search path after its own folder (TinyCC there, which writes OUT as named), starts it
 * with "-o OUT.exe", waits for it and ends with its exit status. The standard handles are
 * passed on, so the caller reads that compiler's streams.
 *
 * Not a script that calls a Unix compiler: Wine does not wait for a Unix program that a
 * Windows program starts, so the caller would run an executable not yet written. */
#include <windows.h>
#include <shellapi.h>
#include <wchar.h>

/* Appends one argument to the command line, quoted as the C runtime splits it again:
 * backslashes double only before a quote, and a quote is escaped. */
static void append_quoted(wchar_t *line, const wchar_t *arg) {
    wchar_t *out = line + wcslen(line);
    if (*line) *out++ = L' ';
    *out++ = L'"';
    for (const wchar_t *p = arg;; ++p) {
        size_t slashes = 0;
        while (*p == L'\\') { ++slashes; ++p; }
        if (*p == L'\0' || *p == L'"') slashes *= 2;  /* before the closing or an inner quote */
        while (slashes--) *out++ = L'\\';
        if (*p == L'\0') break;
        if (*p == L'"') *out++ = L'\\';
        *out++ = *p;
    }
    *out++ = L'"';
    *out = L'\0';
}

/* The first gcc.exe in a folder of PATH other than this program's own. */
static int find_next_gcc(wchar_t *found, DWORD size) {
    wchar_t self[MAX_PATH], path[32767];
    if (!GetModuleFileNameW(NULL, self, MAX_PATH)) return 0;
    *wcsrchr(self, L'\\') = L'\0';
    if (!GetEnvironmentVariableW(L"PATH", path, 32767)) return 0;
    for (wchar_t *dir = path, *end; dir; dir = end ? end + 1 : NULL) {
        if ((end = wcschr(dir, L';'))) *end = L'\0';
        wchar_t full[MAX_PATH];
        if (!*dir || !GetFullPathNameW(dir, MAX_PATH, full, NULL)) continue;
        size_t n = wcslen(full);
        while (n > 3 && (full[n - 1] == L'\\' || full[n - 1] == L'/')) full[--n] = L'\0';
        if (_wcsicmp(full, self) == 0) continue;
        if ((size_t)_snwprintf(found, size, L"%ls\\gcc.exe", full) >= size) continue;
        if (GetFileAttributesW(found) != INVALID_FILE_ATTRIBUTES) return 1;
    }
    return 0;
}

int main(void) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    static wchar_t gcc[MAX_PATH], line[32767], out[MAX_PATH + 8];
    if (!argv || !find_next_gcc(gcc, MAX_PATH)) return 127;
    append_quoted(line, gcc);
    for (int i = 1; i < argc; ++i) {
        const int is_output = i > 1 && wcscmp(argv[i - 1], L"-o") == 0;
        if (is_output && _snwprintf(out, MAX_PATH + 8, L"%ls.exe", argv[i]) < 0) return 127;
        append_quoted(line, is_output ? out : argv[i]);
    }
    STARTUPINFOW start = {.cb = sizeof start, .dwFlags = STARTF_USESTDHANDLES};
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child;
    if (!CreateProcessW(gcc, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &child)) return 127;
    DWORD status = 127;
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &status);
    return (int)status;
}
