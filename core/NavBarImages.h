#pragma once
#include <QIcon>
#include <QList>

// The pictures navigation bars show: group headers take theirs from the group list by their
// large-picture index, links from the item list by their small-picture index. Made on first use
// (a running application is needed).
const QList<QIcon> &NavBarGroupImages();
const QList<QIcon> &NavBarItemImages();
