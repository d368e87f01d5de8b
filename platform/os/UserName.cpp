#include "platform/os/UserName.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

QString OsLoginName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(getuid());
    return QString::fromLocal8Bit(found->pw_name);
}
