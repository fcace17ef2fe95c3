/* The few kernel types the task reader touches, each with only the fields it
 * reads. libbpf relocates every access against the running kernel's BTF when
 * the program loads, so the order and offsets here do not matter, and the
 * build does not depend on the kernel of the machine that compiles it. */
#ifndef OMBRELITH_KERNEL_TYPES_H
#define OMBRELITH_KERNEL_TYPES_H

typedef unsigned char __u8;
typedef signed char __s8;
typedef unsigned short __u16;
typedef short __s16;
typedef unsigned int __u32;
typedef int __s32;
typedef unsigned long long __u64;
typedef long long __s64;
typedef __u32 __wsum;
typedef __u16 __be16;
typedef __u32 __be32;
typedef __u64 __be64;
typedef __u16 __le16;
typedef __u32 __le32;
typedef __u64 __le64;
typedef __u32 u32;
typedef __s32 s32;
typedef __u64 u64;
typedef __s64 s64;
typedef int pid_t;
typedef _Bool bool;

enum bpf_map_type { BPF_MAP_TYPE_PERCPU_ARRAY = 6 };

#pragma clang attribute push(__attribute__((preserve_access_index)), apply_to = record)

typedef struct {
  u32 val;
} kuid_t;

typedef struct {
  u32 val;
} kgid_t;

struct cred {
  kuid_t uid;
  kgid_t gid;
  kuid_t suid;
  kgid_t sgid;
  kuid_t euid;
  kgid_t egid;
};

struct percpu_counter {
  s64 count;
  s32 *counters;
};

/* Kernels from 6.16 on keep the flags of an address space in a bitmap type. */
typedef struct {
  unsigned long __mm_flags[1];
} mm_flags_t;

struct mm_struct {
  struct percpu_counter rss_stat[4];
  mm_flags_t flags;
};

/* Before 6.2 the memory counters are plain atomic words, without per-CPU
 * parts. */
struct mm_rss_stat {
  struct {
    s64 counter;
  } count[4];
};

struct mm_struct___rss_words {
  struct mm_rss_stat rss_stat;
};

/* The same address space before 6.16: the flags are a plain word. */
struct mm_struct___plain_flags {
  unsigned long flags;
};

struct task_io_accounting {
  u64 read_bytes;
  u64 write_bytes;
};

struct signal_struct {
  int nr_threads;
  u64 cutime, cstime;
  struct task_io_accounting ioac;
  unsigned long long sum_sched_runtime;
};

struct sched_entity {
  u64 sum_exec_runtime;
};

/* Kernels that keep a task's dumpability beside its task rather than among
 * its address space's flags hold it here; the enumeration's values are
 * relocated by name. */
enum task_dumpable {
  TASK_DUMPABLE_OWNER = 1,
};

struct task_exec_state {
  enum task_dumpable dumpable;
};

struct task_struct {
  unsigned int flags;
  struct mm_struct *mm;
  struct task_exec_state *exec_state;
  int exit_state;
  pid_t pid;
  pid_t tgid;
  struct task_struct *real_parent;
  void *worker_private;
  u64 start_boottime;
  const struct cred *real_cred;
  char comm[16];
  struct signal_struct *signal;
  struct sched_entity se;
  struct task_io_accounting ioac;
};

/* What a kernel thread keeps beside its task: its full name. */
struct kthread {
  void *data;
  char *full_name;
};

struct work_struct;
struct worker_pool;

struct workqueue_struct {
  char name[32];
};

/* A workqueue worker: its description shows in its name. */
struct worker {
  struct work_struct *current_work;
  struct worker_pool *pool;
  char desc[32];
  struct workqueue_struct *rescue_wq;
};

/* Two words side by side: the shape the per-CPU deltas are read as. */
struct rlimit {
  unsigned long rlim_cur;
  unsigned long rlim_max;
};

/* An array map: the per-CPU kind keeps one per-CPU pointer per entry. */
struct bpf_array {
  void *pptrs[0];
};

struct seq_file;

struct bpf_iter_meta {
  struct seq_file *seq;
  u64 session_id;
  u64 seq_num;
};

struct bpf_iter__task {
  struct bpf_iter_meta *meta;
  struct task_struct *task;
};

#pragma clang attribute pop

/* The open-coded task iterator (kernels from 6.7 on): opaque to programs,
 * matched to the kernel's by name and size. */
struct bpf_iter_task {
  __u64 __opaque[3];
} __attribute__((aligned(8)));

#endif
