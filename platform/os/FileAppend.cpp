#include "platform/os/FileAppend.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool AppendToFile(const QString &fileName, const QByteArray &bytes)
{
    if (fileName.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    return ::close(fd) == 0 && ok;
}
