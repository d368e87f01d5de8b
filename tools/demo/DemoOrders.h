#pragma once
#include <QDate>
#include <QString>

// Four weeks of supplier orders, written through the order model into the order tables of the
// stock folder (made here): the oldest closed, then placed ones, one withdrawn and this week's
// still open, each over one supplier's supply conditions. After the side tables, the packages and
// the counters. Throws on failure.
void WriteDemoOrders(const QString &dataFolder, const QString &stockFolder, const QDate &today);
