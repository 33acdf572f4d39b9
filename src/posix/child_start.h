// Starting a child process by vfork and exec: as posix_spawnp would, and besides that
// bound to the editor's life, so that the kernel ends it when the editor is killed
// outright (PR_SET_PDEATHSIG), which posix_spawnp cannot arrange. What the child starts
// in turn is out of this reach.
#pragma once

#include <sys/types.h>

struct ChildStart {
    char *const *argv = nullptr;  // argv[0] is looked up on the search path as execvp does
    int out_fd = -1;              // becomes its standard output
    int err_fd = -1;              // becomes its standard error
    bool own_group = false;       // it leads a process group of its own
};

// Starts it with the editor's environment and standard input, every signal at its
// default action except those the launcher left ignored (SIGCHLD and SIGPIPE are set to
// their defaults even then), and none blocked. Returns 0 and sets pid, or returns the
// error number when the program could not be started.
int start_child(const ChildStart &start, pid_t &pid);
