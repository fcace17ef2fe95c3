/* The records the task reader writes, one after another, into the
 * iterator's output: shared by the kernel program and the helper that reads
 * them, so the layout is plain C with fixed-width fields and explicit
 * padding. Every record starts with its kind. */
#ifndef OMBRELITH_TASK_RECORD_H
#define OMBRELITH_TASK_RECORD_H

#ifdef __BPF__
typedef __u32 task_u32;
typedef __s32 task_s32;
typedef __u64 task_u64;
typedef __s64 task_s64;
#else
#include <stdint.h>
typedef uint32_t task_u32;
typedef int32_t task_s32;
typedef uint64_t task_u64;
typedef int64_t task_s64;
#endif

enum task_record_kind {
  /* A thread-group leader: the process itself. */
  TASK_RECORD_PROCESS = 1,
  /* Any other thread, whose time and storage bytes add to its process's. */
  TASK_RECORD_THREAD = 2,
  /* The walking form's only output: its table's extent. */
  TASK_RECORD_WALK_SUMMARY = 3,
};

/* The longest name a process's stat line can show: a kernel thread's full
 * name or a workqueue worker's with its description. */
#define TASK_RECORD_NAME_LEN 64

/* Memory counters in the kernel's order. */
enum task_record_pages { TASK_PAGES_FILE = 0, TASK_PAGES_ANON = 1, TASK_PAGES_SWAP = 2, TASK_PAGES_SHMEM = 3 };

struct task_process_record {
  task_u32 kind;
  task_s32 pid;
  task_s32 parent;
  /* Nonzero once the leader has exited (a zombie, or a process whose
   * leader thread ended before the others). */
  task_s32 exit_state;
  task_u32 flags; /* the kernel's PF_ flags */
  /* Credentials, for the hidden-process rule. */
  task_u32 uid, euid, suid, gid, egid, sgid;
  /* 1 when the process may be inspected by its own user (dumpable). */
  task_u32 dumpable;
  task_u32 has_mm;
  /* The tasks met for this process, itself included (written by the walking
   * form, which sums its threads in; the other forms leave it 0 and write a
   * thread record for each). */
  task_u32 tasks;
  task_u64 start_boottime_ns;
  /* The leader's own figures plus those of the threads that have ended. */
  task_u64 runtime_ns;
  task_u64 read_bytes;
  task_u64 write_bytes;
  /* The reaped children's whole time, user plus system (/proc's cutime and
   * cstime): the storage bytes above hold their bytes too. */
  task_u64 child_runtime_ns;
  /* Pages by task_record_pages, the per-CPU deltas summed in. */
  task_s64 pages[4];
  char name[TASK_RECORD_NAME_LEN];
};

struct task_thread_record {
  task_u32 kind;
  task_s32 tgid;
  task_u64 runtime_ns;
  task_u64 read_bytes;
  task_u64 write_bytes;
};

/* The walking form writes its processes into a table the helper maps (an
 * array of task_process_record in the program's global data), and only this
 * summary into the iterator's output. */
#define TASK_WALK_SLOTS 16384

struct task_walk_summary {
  task_u32 kind;
  task_u32 processes;
  /* Nonzero when the machine had more processes than the table holds: the
   * processes after the table's are read by another run, which passes over
   * those before them. */
  task_u32 overflowed;
  task_u32 reserved;
};

#endif
