#include "platform/os/HugePageHeap.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/auxv.h>
#include <unistd.h>

namespace HugePageHeap {

namespace {

constexpr const char *Tunable = "glibc.malloc.hugetlb";

constexpr bool SanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

std::optional<std::string> RestartTunables(const char *tunables, const std::string &thpMode, const char *optOut)
{
    if (optOut && *optOut && std::strcmp(optOut, "0") != 0)
        return std::nullopt;
    const std::string present = tunables ? tunables : "";
    if (present.find(Tunable) != std::string::npos)
        return std::nullopt;
    // Only in "madvise" mode are huge pages given to those who ask and to nobody else: under
    // "always" the heap has them already, under "never" (or without the file) asking gains nothing.
    if (thpMode.find("[madvise]") == std::string::npos)
        return std::nullopt;
    const std::string ours = std::string(Tunable) + "=1";
    return present.empty() ? ours : present + ":" + ours;
}

void RestartWithHugePages(char **argv)
{
    if (SanitizedBuild() || !argv || !argv[0])
        return;
    if (const char *before = std::getenv(RestartMark)) {
        // glibc has read the tunable; children get the environment as the user gave it.
        if (*before)
            ::setenv("GLIBC_TUNABLES", before, 1);
        else
            ::unsetenv("GLIBC_TUNABLES");
        ::unsetenv(RestartMark);
        return;
    }
    // A set-user-ID start ignores the tunables.
    if (::getauxval(AT_SECURE) != 0)
        return;
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char *present = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> tunables = RestartTunables(present, mode, std::getenv("TALLRIC_SMALL_PAGES"));
    if (!tunables)
        return;
    if (::setenv(RestartMark, present ? present : "", 1) != 0)
        return;
    if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
    // Not restarted: the environment stays as it was.
    if (present)
        ::setenv("GLIBC_TUNABLES", present, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
    ::unsetenv(RestartMark);
}

} // namespace HugePageHeap
