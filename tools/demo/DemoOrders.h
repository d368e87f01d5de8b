#pragma once
#include <QDate>
#include <QString>

// Four weeks of supplier orders, written through the order model into the order tables of the
// stock folder (made here): the oldest closed, then placed ones, one withdrawn and this week's
// still open, each over one supplier's supply conditions. After the side tables, the packages and
// the counters. Throws on failure.
// `extra` closed orders more, a big shop's year of them before those four weeks.
void WriteDemoOrders(const QString &dataFolder, const QString &stockFolder, const QDate &today, int extra = 0);
