#pragma once
#include "testing/TestSupport.h"

#include <QDir>
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

// Drawn touch keys against their pictures in foundation/tests/touchkeys; TALLRIC_WRITE_GOLDEN=1
// writes the pictures anew.
namespace TouchKeyGolden {

// Pixels whose channels differ by more than a few steps: text may move a little between
// rasterisers, shapes and colours may not.
inline int DifferentPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 || std::abs(qBlue(p) - qBlue(q)) > 24)
                ++count;
        }
    return count;
}

// Half a percent of the pixels may differ.
inline void ExpectLikeGolden(const QImage &drawn, const char *name)
{
    const QString folder = TestSupport::SourceDir() + QStringLiteral("/foundation/tests/touchkeys");
    const QString file = folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
    if (qEnvironmentVariableIsSet("TALLRIC_WRITE_GOLDEN")) {
        QDir().mkpath(folder);
        EXPECT_TRUE(drawn.save(file)) << name;
        return;
    }
    const QImage golden(file);
    ASSERT_FALSE(golden.isNull()) << name;
    EXPECT_LE(DifferentPixels(drawn.convertToFormat(QImage::Format_ARGB32), golden.convertToFormat(QImage::Format_ARGB32)),
              drawn.width() * drawn.height() / 200)
        << name;
}

} // namespace TouchKeyGolden
