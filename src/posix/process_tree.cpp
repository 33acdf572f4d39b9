/*
 * Reads the process table from /proc once per call and picks out the live processes that belong to
 * a started child, by descent, process group, a held pipe or a match from an earlier call.
 * Signalling runs that search first and then sends to what it found. The matches collect in the
 * caller's ProcessTree, so the same object has to go into each call for one child: a process whose
 * parent has died may be recognised by nothing else.
 */
#include "process_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    unsigned long long start_time = 0;  // in clock ticks after boot
    bool live = false;                  // neither a zombie nor dead
};

std::string read_small_file(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    // One read of at most 1024 bytes; a failed one gives an empty string, which parse_stat rejects
    // for want of a parenthesis.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The numeric entries of a /proc directory.
std::vector<long> numeric_entries(const std::string &dir_path) {
    std::vector<long> numbers;
    DIR *dir = ::opendir(dir_path.c_str());
    if (!dir) return numbers;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a number: "42" counts, while "self", "." and ".." do not.
        if (end != entry->d_name && *end == '\0') numbers.push_back(number);
    }
    ::closedir(dir);
    return numbers;
}

// "pid (name) state parent group ...": the name may hold blanks and parentheses, so
// the fields are counted from its last closing parenthesis. The start time is field 22.
bool parse_stat(const std::string &stat, ProcessInfo &info) {
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    char state = 0;
    int parent = 0, group = 0;
    unsigned long long start_time = 0;
    // Scanning starts behind the name, at field 3: for "7 (a) b) S 1 7 ..." it reads state S,
    // parent 1, group 7. The %*s fields are skipped and not counted, hence 4.
    if (std::sscanf(stat.c_str() + name_end + 1,
                    " %c %d %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &state, &parent, &group, &start_time) != 4)
        return false;
    info.parent = parent;
    info.group = group;
    info.start_time = start_time;
    info.live = state != 'Z' && state != 'X';
    return true;
}

std::vector<ProcessInfo> all_processes() {
    std::vector<ProcessInfo> processes;
    for (const long pid : numeric_entries("/proc")) {
        ProcessInfo info;
        info.pid = pid_t(pid);
        // A process that ended since the listing has no stat left to read and is passed over.
        if (parse_stat(read_small_file("/proc/" + std::to_string(pid) + "/stat"), info))
            processes.push_back(info);
    }
    return processes;
}

bool holds_pipe(pid_t pid, const std::vector<ino_t> &pipes) {
    const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (const long fd : numeric_entries(fd_dir)) {
        char target[64];
        // readlink writes no terminator, so one byte is kept for it.
        const ssize_t n = ::readlink((fd_dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "pipe:[%lu]", &inode) != 1) continue;
        if (std::find(pipes.begin(), pipes.end(), ino_t(inode)) != pipes.end()) return true;
    }
    return false;
}

bool contains(const std::vector<pid_t> &pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// The root and everything below it, zombies included: a zombie's children have moved
// to another parent already, but a live one's have not.
std::vector<pid_t> descendants(const std::vector<ProcessInfo> &processes, pid_t root) {
    std::vector<pid_t> found{root};
    // By index, because push_back may move the vector's storage. With 11 started by 10 and 12 by
    // 11, root 10 gives 10, 11, 12 in whatever order /proc lists them.
    for (size_t i = 0; i < found.size(); ++i)
        for (const ProcessInfo &p : processes)
            if (p.parent == found[i] && !contains(found, p.pid)) found.push_back(p.pid);
    return found;
}

}  // namespace

std::vector<pid_t> live_members(ProcessTree &tree) {
    const std::vector<ProcessInfo> processes = all_processes();
    const std::vector<pid_t> below = descendants(processes, tree.root);
    const pid_t self = ::getpid();
    std::vector<pid_t> members;
    for (const ProcessInfo &p : processes) {
        if (!p.live || p.pid == self) continue;
        const std::pair<pid_t, unsigned long long> identity{p.pid, p.start_time};
        const bool known = std::find(tree.known.begin(), tree.known.end(), identity) != tree.known.end();
        // The pipe test comes last because it reads a whole fd directory; a process that matches
        // sooner is spared it.
        if (known || contains(below, p.pid) || (tree.own_group && p.group == tree.root) ||
            holds_pipe(p.pid, tree.pipes)) {
            members.push_back(p.pid);
            if (!known) tree.known.push_back(identity);
        }
    }
    return members;
}

// With own_group set, root must be a real process ID: kill(-0, s) would signal the caller's own
// group.
void signal_members(ProcessTree &tree, int sig) {
    const std::vector<pid_t> members = live_members(tree);
    for (const int s : {sig, SIGCONT}) {
        // The group as a whole first: that also reaches a member born since the scan.
        if (tree.own_group) ::kill(-tree.root, s);
        // Group members get each signal twice; a kill that fails because its target is gone is
        // ignored.
        for (const pid_t pid : members) ::kill(pid, s);
    }
}
