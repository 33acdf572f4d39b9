// Finding and signalling everything a child process started, through /proc.
#pragma once

#include <sys/types.h>

#include <utility>
#include <vector>

struct ProcessTree {
    pid_t root = 0;            // the child that was started, not yet reaped
    bool own_group = false;    // the child leads a process group of its own
    std::vector<ino_t> pipes;  // inode numbers of the pipes its output streams go to
    // Members found before, by process ID and start time: one whose parent has died
    // since is no longer below the child, and its ID may be someone else's by now.
    std::vector<std::pair<pid_t, unsigned long long>> known;
};

// The live processes of the tree: the child, its descendants, the members of its group
// when it has one, every process that still holds one of its pipes (an orphan that keeps
// the streams open), and those found before. Never the calling process; zombies do not
// count. Adds the ones found to tree.known.
std::vector<pid_t> live_members(ProcessTree &tree);

// Sends sig to every live member, then SIGCONT, so that a stopped one acts on it.
void signal_members(ProcessTree &tree, int sig);
