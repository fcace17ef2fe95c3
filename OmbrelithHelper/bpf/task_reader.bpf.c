/* The task reader: an iterator program over every task of the machine that
 * writes, for each process, what its /proc stat, statm, status and io files
 * say, and for each further thread the figures that add to its process's.
 * The helper reads the whole table in a few read() calls of one iterator,
 * or, in the walking form, from the table the program fills. */
/* The kernel's types first: libbpf's headers use them. */
/* clang-format off */
#include "kernel_types.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_helpers.h>
/* clang-format on */

#include "task_record.h"

#define PF_WQ_WORKER 0x00000020
#define PF_KTHREAD 0x00200000
#define MMF_DUMPABLE_MASK 3UL
#define SUID_DUMP_USER 1UL
#define MAX_CPUS 4096

#ifdef TASK_READER_DIRECT_LOADS
/* Kernels from 6.2 on: any address as a read-only kernel object. */
extern void *bpf_rdonly_cast(const void *object, __u32 btf_id) __ksym;
#endif

char LICENSE[] SEC("license") = "GPL";

/* The possible CPUs, set by the helper before loading. */
const volatile __u32 cpu_count = 1;

/* The per-CPU offsets, found once (they never change while the kernel
 * runs): an entry of a per-CPU array is reached through the array's per-CPU
 * pointer, and its copy for one CPU lies at that pointer plus the CPU's
 * offset. Reading addresses as numbers needs CAP_PERFMON, as does the rest. */
struct {
  __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
  __uint(max_entries, 1);
  __type(key, __u32);
  __type(value, __u64);
} cpu_probe SEC(".maps");

static u64 cpu_offsets[MAX_CPUS];

/* The entry of a CPU among the offsets, bounded where the verifier sees it
 * (the compiler would drop a plain mask after an earlier bounds check). */
static __always_inline u64 *cpu_offset(u32 cpu) {
  u64 slot = cpu;
  asm volatile("%0 &= %1" : "+r"(slot) : "i"(MAX_CPUS - 1));
  return &cpu_offsets[slot];
}
static volatile u64 probe_address;
__u32 offsets_read;

static long read_offset(u32 cpu, void *per_cpu_pointer) {
  if (cpu >= MAX_CPUS) return 1;
  __u32 zero = 0;
  void *copy = bpf_map_lookup_percpu_elem(&cpu_probe, &zero, cpu);
  if (!copy) return 0;
  /* Stored, then read back: the address as a number. */
  probe_address = (u64)copy;
  *cpu_offset(cpu) = probe_address - *(u64 *)per_cpu_pointer;
  return 0;
}

static void read_offsets(void) {
  probe_address = (u64)&cpu_probe;
  u64 pointer = 0;
  if (bpf_probe_read_kernel(&pointer, sizeof(pointer),
                            (void *)(probe_address + bpf_core_field_offset(struct bpf_array, pptrs))) != 0)
    return;
  bpf_loop(cpu_count, read_offset, &pointer, 0);
}

struct page_sum {
  u64 counters[4];
  s64 pages[4];
  /* The four counters' per-CPU parts lie side by side (the kernel allocates
   * them together, an s32 each): one read a CPU instead of four. */
  u32 together;
};

/* A memory counter is a total plus a small delta on each CPU; /proc sums
 * them, and so does this. */
static long add_cpu(u32 cpu, struct page_sum *sum) {
  if (cpu >= MAX_CPUS) return 1;
  const u64 offset = *cpu_offset(cpu);
  if (sum->together) {
#ifdef TASK_READER_DIRECT_LOADS
    /* Two plain loads instead of a copy helper's call: the per-CPU address
     * is taken as a read-only pair of words (any 16-byte kernel type will
     * do), whose loads fault safely. This runs 2,000 processes times every
     * CPU at each reading, where the helper's call was most of the walk. */
    const struct rlimit *parts =
        bpf_rdonly_cast((void *)(sum->counters[0] + offset), bpf_core_type_id_kernel(struct rlimit));
    const u64 first = parts->rlim_cur, second = parts->rlim_max;
    sum->pages[0] += (s32)first;
    sum->pages[1] += (s32)(first >> 32);
    sum->pages[2] += (s32)second;
    sum->pages[3] += (s32)(second >> 32);
#else
    s32 deltas[4] = {};
    if (bpf_probe_read_kernel(deltas, sizeof(deltas), (void *)(sum->counters[0] + offset)) == 0)
      for (int i = 0; i < 4; i++) sum->pages[i] += deltas[i];
#endif
    return 0;
  }
  for (int i = 0; i < 4; i++) {
    s32 delta = 0;
    if (sum->counters[i] && bpf_probe_read_kernel(&delta, sizeof(delta), (void *)(sum->counters[i] + offset)) == 0)
      sum->pages[i] += delta;
  }
  return 0;
}

static void read_pages(struct mm_struct *mm, struct task_process_record *record) {
  /* Kernels before 6.2 keep each counter in one word, as /proc reads it. */
  if (bpf_core_type_exists(struct mm_rss_stat)) {
    struct mm_struct___rss_words *words = (struct mm_struct___rss_words *)mm;
#define READ_WORD(i) record->pages[i] = BPF_CORE_READ(words, rss_stat.count[i].counter)
    READ_WORD(0);
    READ_WORD(1);
    READ_WORD(2);
    READ_WORD(3);
#undef READ_WORD
    for (int i = 0; i < 4; i++)
      if (record->pages[i] < 0) record->pages[i] = 0;
    return;
  }
  struct page_sum sum = {};
  /* Constant indexes: a relocation cannot follow a variable one. */
#ifdef TASK_READER_DIRECT_LOADS
  /* Plain loads where the running kernel's types allow them. */
#define READ_COUNTER(i)                 \
  sum.pages[i] = mm->rss_stat[i].count; \
  sum.counters[i] = (u64)mm->rss_stat[i].counters
#else
#define READ_COUNTER(i)                                \
  sum.pages[i] = BPF_CORE_READ(mm, rss_stat[i].count); \
  sum.counters[i] = (u64)BPF_CORE_READ(mm, rss_stat[i].counters)
#endif
  READ_COUNTER(0);
  READ_COUNTER(1);
  READ_COUNTER(2);
  READ_COUNTER(3);
#undef READ_COUNTER
  sum.together = sum.counters[0] && sum.counters[1] == sum.counters[0] + sizeof(s32) &&
                 sum.counters[2] == sum.counters[0] + 2 * sizeof(s32) &&
                 sum.counters[3] == sum.counters[0] + 3 * sizeof(s32);
  bpf_loop(cpu_count, add_cpu, &sum, 0);
  for (int i = 0; i < 4; i++) record->pages[i] = sum.pages[i] < 0 ? 0 : sum.pages[i];
}

static u64 address_space_flags(struct mm_struct *mm) {
#ifdef TASK_READER_DIRECT_LOADS
  if (bpf_core_type_exists(mm_flags_t)) return mm->flags.__mm_flags[0];
  return ((struct mm_struct___plain_flags *)mm)->flags;
#else
  if (bpf_core_type_exists(mm_flags_t)) return BPF_CORE_READ(mm, flags.__mm_flags[0]);
  return BPF_CORE_READ((struct mm_struct___plain_flags *)mm, flags);
#endif
}

/* Whether the process's own user may inspect it: where the running kernel
 * keeps that, either in the task's exec state (newer kernels) or in the two
 * low bits of its address space's flags. */
static __always_inline u32 read_dumpable(struct task_struct *task, struct mm_struct *mm) {
  if (bpf_core_field_exists(task->exec_state)) {
    const u32 owner = bpf_core_enum_value_exists(enum task_dumpable, TASK_DUMPABLE_OWNER)
                          ? bpf_core_enum_value(enum task_dumpable, TASK_DUMPABLE_OWNER)
                          : SUID_DUMP_USER;
#ifdef TASK_READER_DIRECT_LOADS
    struct task_exec_state *state = task->exec_state;
    return state && state->dumpable == owner;
#else
    struct task_exec_state *state = BPF_CORE_READ(task, exec_state);
    return state && BPF_CORE_READ(state, dumpable) == owner;
#endif
  }
  return (address_space_flags(mm) & MMF_DUMPABLE_MASK) == SUID_DUMP_USER;
}

static __always_inline bool named_as_rescuer(const char *name) {
  const char prefix[] = "kworker/R-";
#pragma unroll
  for (int i = 0; i < 10; i++)
    if (name[i] != prefix[i]) return 0;
  return 1;
}

/* The name as the stat line shows it: a workqueue worker's, a kernel
 * thread's full name, or the command name. */
static void read_name(struct task_struct *task, u32 flags, char *name) {
#ifdef TASK_READER_DIRECT_LOADS
  /* A process's command name is two plain loads: the kernel keeps it ended
   * within its 16 bytes, and the helper reads up to that end. */
  if (!(flags & (PF_WQ_WORKER | PF_KTHREAD))) {
    const u64 *words = (const u64 *)task->comm;
    const u64 first = words[0], second = words[1];
    __builtin_memcpy(name, &first, 8);
    __builtin_memcpy(name + 8, &second, 8);
    return;
  }
#endif
  long copied = bpf_probe_read_kernel_str(name, 16, task->comm);
  if (!(flags & (PF_WQ_WORKER | PF_KTHREAD))) return;
  struct kthread *thread = BPF_CORE_READ(task, worker_private);
  if (!thread) return;
  if (flags & PF_WQ_WORKER) {
    struct worker *worker = BPF_CORE_READ(thread, data);
    if (!worker) return;
    struct worker_pool *pool = BPF_CORE_READ(worker, pool);
    struct workqueue_struct *rescuing = BPF_CORE_READ(worker, rescue_wq);
    /* A rescuer is named after its workqueue, a worker that has left its
     * pool is dying, and any other keeps the command name it was given.
     * Kernels that show a rescuer as "kworker/R-" and its workqueue's whole
     * name give it that command name, cut to 15 bytes; older ones name it
     * after the workqueue alone, which the command name already holds. */
    if (rescuing) {
      if (named_as_rescuer(name)) {
        copied = bpf_probe_read_kernel_str(name + 10, 32, rescuing->name);
        copied = copied > 0 ? copied + 10 : 0;
      }
    } else if (!pool) {
      __builtin_memcpy(name, "kworker/dying", 14);
      copied = 14;
    }
    /* "+" and the description of the work it runs, or "-" and the last. */
    char first = 0;
    bpf_probe_read_kernel(&first, 1, &worker->desc[0]);
    if (!pool || !first || copied <= 0) return;
    u64 at = (u64)(copied - 1);
    asm volatile("%0 &= 63" : "+r"(at));
    if (at >= TASK_RECORD_NAME_LEN - 2) return;
    name[at] = BPF_CORE_READ(worker, current_work) ? '+' : '-';
    u64 room = TASK_RECORD_NAME_LEN - 1 - at;
    asm volatile("%0 &= 63" : "+r"(room));
    if (room > 0) bpf_probe_read_kernel_str(name + at + 1, room, worker->desc);
    return;
  }
  const char *full = BPF_CORE_READ(thread, full_name);
  if (full) bpf_probe_read_kernel_str(name, TASK_RECORD_NAME_LEN, full);
}

/* A process's own figures from its leader: everything but the other
 * threads' time and storage bytes. */
static __always_inline void read_process(struct task_struct *task, struct task_process_record *record) {
  record->kind = TASK_RECORD_PROCESS;
  record->pid = task->pid;
  record->exit_state = task->exit_state;
  record->flags = task->flags;
  struct task_struct *parent = task->real_parent;
  record->parent = parent ? parent->tgid : 0;
  const struct cred *cred = task->real_cred;
  if (cred) {
    record->uid = cred->uid.val;
    record->euid = cred->euid.val;
    record->suid = cred->suid.val;
    record->gid = cred->gid.val;
    record->egid = cred->egid.val;
    record->sgid = cred->sgid.val;
  }
  record->start_boottime_ns = task->start_boottime;
  record->runtime_ns = task->se.sum_exec_runtime;
  record->read_bytes = task->ioac.read_bytes;
  record->write_bytes = task->ioac.write_bytes;
  struct signal_struct *signal = task->signal;
  if (signal) {
    record->runtime_ns += signal->sum_sched_runtime;
    record->read_bytes += signal->ioac.read_bytes;
    record->write_bytes += signal->ioac.write_bytes;
    record->child_runtime_ns = signal->cutime + signal->cstime;
  }
  struct mm_struct *mm = task->mm;
  if (mm) {
    record->has_mm = 1;
    record->dumpable = read_dumpable(task, mm);
    read_pages(mm, record);
  }
  read_name(task, record->flags, record->name);
}

#ifdef TASK_READER_WALK
/* Kernels from 6.7 on: the tasks are walked along the kernel's own lists,
 * each process followed by its threads, where the iterator's visit looks
 * every task up by its pid. The program runs for one task only (the helper
 * attaches it to its own main thread) and walks the whole machine from
 * there. */
enum { TASK_ITER_ALL_THREADS = 1 };
extern int bpf_iter_task_new(struct bpf_iter_task *it, struct task_struct *task, unsigned int flags) __ksym;
extern struct task_struct *bpf_iter_task_next(struct bpf_iter_task *it) __ksym;
extern void bpf_iter_task_destroy(struct bpf_iter_task *it) __ksym;

struct task_process_record table[TASK_WALK_SLOTS];
/* The table's extent, read back at every step rather than kept in a
 * register, so that the verifier meets one state at each turn of the walk
 * instead of one per count. */
__u32 table_used;
/* A machine with more processes than the table holds is walked in pieces:
 * the helper sets how many processes a run passes over before it writes
 * the table, and reads the table after each run. */
__u32 walk_skip;
__u32 walk_skipped;
/* The processes a run writes at most: the table's size, or fewer (tests). */
const volatile __u32 walk_slots = TASK_WALK_SLOTS;

SEC("iter/task")
int read_tasks(struct bpf_iter__task *context) {
  struct seq_file *seq = context->meta->seq;
  if (!context->task) return 0;
  if (!offsets_read) {
    read_offsets();
    offsets_read = 1;
  }

  struct task_walk_summary summary = {.kind = TASK_RECORD_WALK_SUMMARY};
  volatile __u32 *used = &table_used;
  volatile __u32 *skipped = &walk_skipped;
  *used = 0;
  *skipped = 0;
  struct bpf_iter_task tasks;
  struct task_struct *task;
  bpf_iter_task_new(&tasks, 0, TASK_ITER_ALL_THREADS);
  while ((task = bpf_iter_task_next(&tasks))) {
    const __u32 filled = *used;
    if (task->pid != task->tgid) {
      /* A thread: its process is the one just written. */
      if (filled == 0) continue;
      struct task_process_record *process = &table[(filled - 1) & (TASK_WALK_SLOTS - 1)];
      if (process->pid != task->tgid) continue;
      process->tasks += 1;
      process->runtime_ns += task->se.sum_exec_runtime;
      process->read_bytes += task->ioac.read_bytes;
      process->write_bytes += task->ioac.write_bytes;
      continue;
    }
    /* The lists start at the idle task of the first CPU, which /proc does
     * not show. */
    if (task->pid == 0) continue;
    /* The earlier pieces' processes, and with them their threads (a thread
     * counts only for the process written just before it). */
    if (*skipped < walk_skip) {
      *skipped = *skipped + 1;
      continue;
    }
    if (filled >= walk_slots || filled >= TASK_WALK_SLOTS) {
      summary.overflowed = 1;
      break;
    }
    struct task_process_record *record = &table[filled & (TASK_WALK_SLOTS - 1)];
    __builtin_memset(record, 0, sizeof(*record));
    read_process(task, record);
    record->tasks = 1;
    *used = filled + 1;
  }
  bpf_iter_task_destroy(&tasks);
  summary.processes = *used;
  bpf_seq_write(seq, &summary, sizeof(summary));
  return 0;
}
#else
SEC("iter/task")
int read_tasks(struct bpf_iter__task *context) {
  struct seq_file *seq = context->meta->seq;
  struct task_struct *task = context->task;
  if (!task) return 0;

  if (!offsets_read) {
    read_offsets();
    offsets_read = 1;
  }

  if (task->pid != task->tgid) {
    struct task_thread_record thread = {};
    thread.kind = TASK_RECORD_THREAD;
    thread.tgid = task->tgid;
    thread.runtime_ns = task->se.sum_exec_runtime;
    thread.read_bytes = task->ioac.read_bytes;
    thread.write_bytes = task->ioac.write_bytes;
    bpf_seq_write(seq, &thread, sizeof(thread));
    return 0;
  }

  struct task_process_record record = {};
  read_process(task, &record);
  bpf_seq_write(seq, &record, sizeof(record));
  return 0;
}
#endif
