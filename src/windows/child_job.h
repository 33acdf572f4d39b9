// The job object that every child runs in on Windows, as far as the Windows tests reach it.
#pragma once

#include "child_run.h"

// What run_child asks of the job: its processes all end when it is terminated or its last
// handle closes, so nothing a child started outlives the editor
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE).
inline constexpr unsigned long child_job_limits = 0x2000;

// run_child with the job given these limits instead. Limits the system refuses end the
// run before the program starts, with why.
ChildResult run_child_in_job(const QStringList &argv, unsigned long job_limits,
                             const ChildWatch &watch = {});
