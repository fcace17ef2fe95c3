#include "OmbrelithHelper/TaskIterator.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <linux/capability.h>
#include <spdlog/logger.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"
#include "TaskReadingCheck.h"
// The records first: the walking form's skeleton shows its table of them.
#include "task_record.h"
// clang-format off
#include "task_reader.skel.h"
#include "task_reader_direct.skel.h"
#include "task_reader_walk.skel.h"
// clang-format on

namespace ombrelith::helper {

namespace {

// libbpf tells what failed (a relocation, the verifier's log) through its
// print hook: kept in the helper's log at debug level rather than on stderr.
int libbpfPrint(enum libbpf_print_level level, const char* format, va_list arguments) {
  if (level == LIBBPF_DEBUG) return 0;
  char line[1024];
  const int n = std::vsnprintf(line, sizeof(line), format, arguments);
  std::string_view text(line, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof(line) - 1) : 0);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  core::logger("helper", "helper")->debug("libbpf: {}", text);
  return 0;
}

// libbpf answers its own error numbers (from 4000 on) beside errno's.
std::string errorText(int error) {
  char text[256];
  if (libbpf_strerror(error, text, sizeof(text)) == 0) return text;
  return std::system_category().message(error < 0 ? -error : error);
}

bool hasCapability(const __user_cap_data_struct (&data)[2], int capability) {
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

}  // namespace

bool mayLoadTaskIterator() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return hasCapability(data, CAP_SYS_ADMIN) || (hasCapability(data, CAP_BPF) && hasCapability(data, CAP_PERFMON));
}

struct TaskIterator::Program {
  // One of the three forms, whichever loaded.
  task_reader_walk* walk = nullptr;
  task_reader_direct* direct = nullptr;
  task_reader* copying = nullptr;
  // The walking form writes into one table: one walk at a time.
  std::mutex walking;
  bpf_link* link() const {
    return walk ? walk->links.read_tasks : direct ? direct->links.read_tasks : copying->links.read_tasks;
  }
  ~Program() {
    if (walk) task_reader_walk__destroy(walk);
    if (direct) task_reader_direct__destroy(direct);
    if (copying) task_reader__destroy(copying);
  }
};

namespace {

// Opens, loads and attaches one form of the task reader; the skeleton, or
// why not (the skeleton is destroyed then).
template <class Skeleton, class Open, class Load, class Attach, class Destroy>
std::expected<Skeleton*, std::string> loadForm(Open open, Load load, Attach attach, Destroy destroy,
                                               const bpf_object_open_opts* openOptions, int cpus,
                                               std::uint32_t walkSlots = 0) {
  Skeleton* skeleton = open(openOptions);
  if (!skeleton) return std::unexpected("the task reader did not open: " + errorText(errno));
  skeleton->rodata->cpu_count = static_cast<__u32>(cpus);
  if constexpr (std::is_same_v<Skeleton, task_reader_walk>)
    if (walkSlots > 0 && walkSlots < TASK_WALK_SLOTS) skeleton->rodata->walk_slots = walkSlots;
  if (int failed = load(skeleton); failed != 0) {
    destroy(skeleton);
    return std::unexpected("the task reader failed to load or verify: " + errorText(failed));
  }
  if (int failed = attach(skeleton); failed != 0) {
    destroy(skeleton);
    return std::unexpected("the task iterator did not attach: " + errorText(failed));
  }
  return skeleton;
}

// The walking form runs for one task, the helper's main thread (which lives
// as long as the helper), and walks every process from there.
int attachToMainThread(task_reader_walk* skeleton) {
  union bpf_iter_link_info link {};
  link.task.tid = static_cast<__u32>(::getpid());
  LIBBPF_OPTS(bpf_iter_attach_opts, options, .link_info = &link, .link_info_len = sizeof(link));
  bpf_link* attached = bpf_program__attach_iter(skeleton->progs.read_tasks, &options);
  if (!attached) return -errno;
  skeleton->links.read_tasks = attached;
  return 0;
}

}  // namespace

TaskIterator::TaskIterator(std::unique_ptr<Program> program) : program_(std::move(program)) {}
TaskIterator::~TaskIterator() = default;

TaskReaderForm TaskIterator::form() const {
  return program_->walk     ? TaskReaderForm::walking
         : program_->direct ? TaskReaderForm::plainLoads
                            : TaskReaderForm::copying;
}

std::expected<std::unique_ptr<TaskIterator>, std::string> TaskIterator::load(const TaskIteratorOptions& options) {
  std::error_code error;
  if (!std::filesystem::exists(options.kernelBTF, error))
    return std::unexpected("the kernel has no BTF (" + options.kernelBTF.string() + " is missing)");
  if (!mayLoadTaskIterator()) return std::unexpected(std::string("the helper lacks CAP_BPF and CAP_PERFMON"));
  static const bool printSet = [] {
    libbpf_set_print(libbpfPrint);
    return true;
  }();
  (void)printSet;

  const int cpus = libbpf_num_possible_cpus();
  if (cpus <= 0) return std::unexpected("the possible CPUs are unknown: " + errorText(cpus));
  if (cpus > 4096) return std::unexpected("more CPUs than the task reader sums (" + std::to_string(cpus) + ")");

  const std::string relocation = options.relocateAgainst ? options.relocateAgainst->string() : std::string();
  LIBBPF_OPTS(bpf_object_open_opts, openOptions, .btf_custom_path = relocation.empty() ? nullptr : relocation.c_str());
  auto program = std::make_unique<Program>();
  // The newest form first; a kernel that does not take it is read through
  // the next older one, which costs more per process: the walk before 6.7,
  // the plain loads before 6.2.
  if (options.firstForm == TaskReaderForm::walking) {
    auto walk = loadForm<task_reader_walk>(task_reader_walk__open_opts, task_reader_walk__load, attachToMainThread,
                                           task_reader_walk__destroy, &openOptions, cpus, options.walkSlots);
    if (walk)
      program->walk = *walk;
    else
      core::logger("helper", "helper")
          ->info("The task reader's walking form is not usable ({}); visiting each task instead", walk.error());
  }
  if (!program->walk && options.firstForm != TaskReaderForm::copying) {
    auto direct =
        loadForm<task_reader_direct>(task_reader_direct__open_opts, task_reader_direct__load,
                                     task_reader_direct__attach, task_reader_direct__destroy, &openOptions, cpus);
    if (direct)
      program->direct = *direct;
    else
      core::logger("helper", "helper")
          ->info("The task reader's plain-load form is not usable ({}); copying instead", direct.error());
  }
  if (!program->walk && !program->direct) {
    auto copying = loadForm<task_reader>(task_reader__open_opts, task_reader__load, task_reader__attach,
                                         task_reader__destroy, &openOptions, cpus);
    if (!copying) return std::unexpected(copying.error());
    program->copying = *copying;
  }

  std::unique_ptr<TaskIterator> iterator(new TaskIterator(std::move(program)));
  // The first reading must agree with /proc and with the processes
  // themselves on the helper and on two children started for the purpose:
  // the iterator answers the kernel's global pids, so a helper in another
  // pid namespace reads /proc instead, as does one on a kernel that keeps
  // credentials or dumpability where the program does not look.
  auto check = TaskReadingCheck::start();
  if (!check) return std::unexpected("the task reader's first reading cannot be checked: " + check.error());
  std::vector<TaskProcess> processes;
  if (auto read = iterator->read(processes); !read) return std::unexpected(read.error());
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  const std::uint64_t nsPerTick = 1'000'000'000ull / static_cast<std::uint64_t>(perSecond > 0 ? perSecond : 100);
  if (auto why = firstReadingDisagreement(processes, check->known(), nsPerTick)) return std::unexpected(*why);
  if (auto ended = check->end(); !ended) return std::unexpected(ended.error());
  return iterator;
}

namespace {

// Every field written, so that a kept process (and its name's storage)
// serves another record.
void fill(TaskProcess& process, const task_process_record& record) {
  process.pid = record.pid;
  process.parent = record.parent;
  process.exitState = record.exit_state;
  process.kernelFlags = record.flags;
  process.uid = record.uid;
  process.euid = record.euid;
  process.suid = record.suid;
  process.gid = record.gid;
  process.egid = record.egid;
  process.sgid = record.sgid;
  process.dumpable = record.dumpable != 0;
  process.hasAddressSpace = record.has_mm != 0;
  process.startBoottimeNs = record.start_boottime_ns;
  process.cpuNs = record.runtime_ns;
  process.readBytes = record.read_bytes;
  process.writeBytes = record.write_bytes;
  process.childCpuNs = record.child_runtime_ns;
  auto pages = [](task_s64 count) { return count > 0 ? static_cast<std::uint64_t>(count) : 0; };
  process.filePages = pages(record.pages[TASK_PAGES_FILE]);
  process.anonymousPages = pages(record.pages[TASK_PAGES_ANON]);
  process.swapPages = pages(record.pages[TASK_PAGES_SWAP]);
  process.sharedMemoryPages = pages(record.pages[TASK_PAGES_SHMEM]);
  process.name.assign(record.name, ::strnlen(record.name, sizeof(record.name)));
}

}  // namespace

// Pids stay below 2^22 (the kernel's highest pid limit), so two stable
// counting passes of 11 bits each put thousands of (pid, index) pairs in
// order for a fraction of what comparisons cost; equal pids keep their
// indexes' order, as a sort of the pairs would.
void sortByPid(std::vector<std::pair<pid_t, std::uint32_t>>& order) {
  constexpr unsigned bits = 11;
  constexpr std::size_t buckets = std::size_t{1} << bits;
  thread_local std::vector<std::pair<pid_t, std::uint32_t>> scratch;
  scratch.resize(order.size());
  auto* from = &order;
  auto* to = &scratch;
  for (unsigned shift = 0; shift < 2 * bits; shift += bits) {
    std::array<std::uint32_t, buckets> starts{};
    auto digit = [shift](pid_t pid) { return (static_cast<std::uint32_t>(pid) >> shift) & (buckets - 1); };
    for (const auto& entry : *from) ++starts[digit(entry.first)];
    std::uint32_t at = 0;
    for (auto& start : starts) at += std::exchange(start, at);
    for (const auto& entry : *from) (*to)[starts[digit(entry.first)]++] = entry;
    std::swap(from, to);
  }
  // After an even number of passes the pairs are back in `order`.
}

std::expected<void, std::string> TaskIterator::readWalk(std::vector<TaskProcess>& processes, std::size_t* tasks) const {
  std::lock_guard lock(program_->walking);
  auto& data = *program_->walk->bss;
  // One run of the program, passing over the first `skip` processes: it
  // writes the table, then its summary.
  auto run = [&](std::uint32_t skip) -> std::expected<task_walk_summary, std::string> {
    data.walk_skip = skip;
    core::UniqueFd iterator(bpf_iter_create(bpf_link__fd(program_->link())));
    if (!iterator) return std::unexpected("the task iterator did not start: " + errorText(errno));
    task_walk_summary summary{};
    std::size_t filled = 0;
    for (;;) {
      char* into = reinterpret_cast<char*>(&summary) + filled;
      const ssize_t n = ::read(iterator.get(), into, sizeof(summary) - filled);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected("reading the task iterator failed: " + errorText(errno));
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
      if (filled == sizeof(summary)) break;
    }
    if (filled != sizeof(summary) || summary.kind != TASK_RECORD_WALK_SUMMARY)
      return std::unexpected(std::string("the task walk wrote no summary (did the helper's main thread end?)"));
    summary.processes = std::min<task_u32>(summary.processes, TASK_WALK_SLOTS);
    return summary;
  };
  auto first = run(0);
  if (!first) return std::unexpected(first.error());
  const task_process_record* records = data.table;
  std::size_t count = first->processes;
  // More processes than the table holds: the machine is walked again for
  // each further piece, and the pieces gathered in a table that grows.
  thread_local std::vector<task_process_record> gathered;
  const bool inPieces = first->overflowed != 0;
  // Once the machine fits again, the grown table goes.
  if (!inPieces && gathered.capacity() > 0) std::vector<task_process_record>().swap(gathered);
  if (inPieces) {
    gathered.assign(data.table, data.table + count);
    // Each piece starts a little before the last one ended, so that a process
    // that ended meanwhile among those passed over cannot move the start past
    // one not yet read; the overlap goes by pid below.
    const std::uint32_t slots = std::min<std::uint32_t>(program_->walk->rodata->walk_slots, TASK_WALK_SLOTS);
    const std::uint32_t overlap = std::min<std::uint32_t>(64, slots / 4);
    std::size_t through = count;
    for (bool more = true; more;) {
      // A machine of 4 million processes (the kernel's most) takes 256 pieces.
      if (gathered.size() > (std::size_t{1} << 23))
        return std::unexpected(std::string("the task walk did not come to an end"));
      auto piece = run(static_cast<std::uint32_t>(through - std::min<std::size_t>(overlap, through)));
      if (!piece) return std::unexpected(piece.error());
      gathered.insert(gathered.end(), data.table, data.table + piece->processes);
      // A piece no longer than the overlap moves on no further.
      more = piece->overflowed != 0 && piece->processes > overlap;
      through = through - std::min<std::size_t>(overlap, through) + piece->processes;
    }
    records = gathered.data();
    count = gathered.size();
  }
  // The list of processes runs in the order they were made, which is pid
  // order only until pids wrap around: the table is put in pid order by its
  // indexes, which sort far faster than whole processes.
  thread_local std::vector<std::pair<pid_t, std::uint32_t>> order;
  order.clear();
  bool sorted = !inPieces;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && records[i].pid < records[i - 1].pid) sorted = false;
    order.emplace_back(records[i].pid, static_cast<std::uint32_t>(i));
  }
  if (!sorted) sortByPid(order);
  // A process read in two pieces counts once, as the first read it.
  if (inPieces)
    order.erase(std::ranges::unique(order, {}, &std::pair<pid_t, std::uint32_t>::first).begin(), order.end());
  // The last reading's processes are written over in place.
  std::size_t met = 0;
  processes.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& record = records[order[i].second];
    fill(processes[i], record);
    met += record.tasks;
  }
  if (inPieces && gathered.capacity() > 2 * gathered.size()) gathered.shrink_to_fit();
  if (tasks) *tasks = met;
  return {};
}

std::expected<void, std::string> TaskIterator::read(std::vector<TaskProcess>& processes, std::size_t* tasks) const {
  if (program_->walk) {
    auto walked = readWalk(processes, tasks);
    if (!walked) processes.clear();
    return walked;
  }
  processes.clear();
  core::UniqueFd iterator(bpf_iter_create(bpf_link__fd(program_->link())));
  if (!iterator) return std::unexpected("the task iterator did not start: " + errorText(errno));

  // Kept per thread, so that passes allocate nothing once grown.
  thread_local std::vector<char> buffer;
  if (buffer.size() < (1u << 20)) buffer.resize(1u << 20);
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) buffer.resize(buffer.size() * 2);
    const ssize_t n = ::read(iterator.get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("reading the task iterator failed: " + errorText(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }

  // Threads are summed into their processes once every record is read: a
  // leader is found by its pid among the processes, which the walk gives in
  // pid order (sorted here should a kernel give them otherwise).
  thread_local std::vector<task_thread_record> threads;
  threads.clear();
  auto addThread = [&](const task_thread_record& thread) {
    auto leader = std::ranges::lower_bound(processes, thread.tgid, {}, &TaskProcess::pid);
    if (leader == processes.end() || leader->pid != thread.tgid) return;  // it ended meanwhile
    leader->cpuNs += thread.runtime_ns;
    leader->readBytes += thread.read_bytes;
    leader->writeBytes += thread.write_bytes;
  };

  std::size_t at = 0;
  while (at + sizeof(task_u32) <= filled) {
    task_u32 kind = 0;
    std::memcpy(&kind, buffer.data() + at, sizeof(kind));
    if (kind == TASK_RECORD_PROCESS && at + sizeof(task_process_record) <= filled) {
      task_process_record record;
      std::memcpy(&record, buffer.data() + at, sizeof(record));
      at += sizeof(record);
      fill(processes.emplace_back(), record);
    } else if (kind == TASK_RECORD_THREAD && at + sizeof(task_thread_record) <= filled) {
      task_thread_record thread;
      std::memcpy(&thread, buffer.data() + at, sizeof(thread));
      at += sizeof(thread);
      threads.push_back(thread);
    } else {
      return std::unexpected("the task iterator wrote an unknown record at byte " + std::to_string(at));
    }
  }
  if (at != filled) return std::unexpected(std::string("the task iterator's output ends inside a record"));
  if (!std::ranges::is_sorted(processes, {}, &TaskProcess::pid)) std::ranges::sort(processes, {}, &TaskProcess::pid);
  for (const auto& thread : threads) addThread(thread);
  if (tasks) *tasks = processes.size() + threads.size();
  return {};
}

}  // namespace ombrelith::helper
