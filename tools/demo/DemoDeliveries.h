#pragma once
#include <QString>

// Four supplier deliveries against the demo's orders, written through the delivery model into the
// delivery tables of the stock folder (made here), one in each state. After the orders. With a
// fresh delivery counter they are numbered simply:
//   ID 1 "DEL1" closed:   the whole oldest closed order;
//   ID 2 "DEL2" accepted: the oldest placed order and one more package of its first product
//                         brought without order, which acceptance put into a new emergency order;
//   ID 3 "DEL3" created:  the next placed order, its first product sent back (a return line of
//                         one package) and two units of its second product damaged;
//   ID 4 "DEL4" deleted:  the first open order.
// Throws on failure.
void WriteDemoDeliveries(const QString &dataFolder, const QString &stockFolder);
