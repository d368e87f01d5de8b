// libFuzzer target: the binary journal loader must answer any file with a result code, never with a
// crash, a hang or a read outside the file. Built only with -DTALLRIC_FUZZ=ON and clang.
#include "tickets/BinSaleDataLoader.h"
#include "tickets/JournalTicket.h"

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::memfd_create("SALEDATA.BIN", 0);
    if (fd < 0)
        return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written <= 0) {
            ::close(fd);
            return 0;
        }
        done += std::size_t(written);
    }
    TBinSaleDataLoader loader;
    if (loader.OpenFile(fd, true)) {
        TTicket ticket;
        for (int pass = 0; pass < 2; ++pass) {
            while (loader.ReadTicket(ticket)) {
                (void)ticket.GetSubtotal();
                (void)ticket.GetQty();
                ticket.Reset();
            }
            ticket.Reset();
            loader.GotoFirstTicket();
        }
    }
    return 0;
}
