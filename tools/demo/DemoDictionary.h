#pragma once
#include <QByteArray>

// The demo installation's translation dictionary (DATA/Tallric.mld): English and Dutch.
QByteArray DemoDictionary();
