#pragma once
#include <optional>
#include <string>

// The heap in huge pages. A big read (a month of tickets, a clients table) spends much of its time
// in the faults of fresh heap memory, one per 4 KiB page; glibc's malloc asks for transparent huge
// pages for its heap when the tunable glibc.malloc.hugetlb=1 is set, and it reads its tunables only
// when the process starts. HugePageHeap::RestartWithHugePages starts the program again in place
// (exec) with the tunable added to GLIBC_TUNABLES, once.
namespace HugePageHeap {

// The variable that marks the restarted process; it holds GLIBC_TUNABLES as it was before.
inline constexpr const char *RestartMark = "TALLRIC_HEAP_RESTART";

// The value GLIBC_TUNABLES gets for the restart; none when no restart is wanted: the tunable is set
// already (the user's own choice), the system gives huge pages to every process anyway or to none,
// or TALLRIC_SMALL_PAGES asks for none.
// `tunables` is the present GLIBC_TUNABLES and `optOut` TALLRIC_SMALL_PAGES (null when unset),
// `thpMode` the contents of /sys/kernel/mm/transparent_hugepage/enabled (the mode in brackets).
std::optional<std::string> RestartTunables(const char *tunables, const std::string &thpMode, const char *optOut);

// Execs the program again with the tunable when RestartTunables asks for it, and returns only when
// it does not (or the exec failed: the run goes on with the heap as it is). In the restarted
// process it puts GLIBC_TUNABLES back as it was, so that programs started from here do not inherit
// the setting. Call first in main, before any thread starts. Does nothing in a build with
// AddressSanitizer, whose allocator replaces glibc's.
void RestartWithHugePages(char **argv);

} // namespace HugePageHeap
