#pragma once
#include <QImage>
#include <QString>

// The demo's identification cards (CARDS.DBF, CARDTYPE.DBF: badges, key fobs and wristbands of
// the demo users, one erased) and staff cards (StaffGrp.DBF, staffcrd.DBF: three staff groups and
// their staff with photos, one card without a group). Throws Exception on failure.
void WriteDemoCards(const QString &dataFolder);

// A portrait in the photo booth's proportions: a face with hair over shoulders in a shirt.
QImage DemoPortrait(QRgb skin, QRgb hair, QRgb shirt);
