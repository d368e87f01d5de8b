#include "foundation/QBits.h"

#include <QBuffer>
#include <gtest/gtest.h>

TEST(QBits, NewSetIsAllOnesInTextAndHexForms)
{
    TQBits bits(10);
    EXPECT_EQ(bits.GetAsString(), QStringLiteral("1111111111"));
    EXPECT_EQ(bits.GetAsHexString(), QStringLiteral("FFFF"));
    EXPECT_EQ(bits.BufferSize(), 4);

    bits.Reset(0);
    bits.SetBit(0, true);
    bits.SetBit(8, true);
    EXPECT_EQ(bits.GetAsHexString(), QStringLiteral("0101"));
    EXPECT_EQ(bits.GetAsString(), QStringLiteral("1000000010"));
}

TEST(QBits, GrowingKeepsSpareBitsAndZeroesNewWords)
{
    TQBits bits(10);
    bits.SetBit(40, true);
    EXPECT_EQ(bits.Size(), 41);
    for (int i = 10; i < 32; ++i)
        EXPECT_TRUE(bits.GetBit(i)) << i;
    for (int i = 32; i < 40; ++i)
        EXPECT_FALSE(bits.GetBit(i)) << i;
    EXPECT_TRUE(bits.GetBit(40));
}

TEST(QBits, HexAndTextInput)
{
    TQBits hex(16);
    hex.SetAsHexString(QStringLiteral("01"));
    EXPECT_EQ(hex.GetAsString(), QStringLiteral("1000000011111111"));
    hex.SetAsHexString(QStringLiteral("0102FFFF"));   // longer than the set: cut off, size kept
    EXPECT_EQ(hex.Size(), 16);
    EXPECT_EQ(hex.GetAsHexString(), QStringLiteral("0102"));
    hex.SetAsHexString(QStringLiteral("0Z03"));        // stops at the first pair that is no number
    EXPECT_EQ(hex.GetAsHexString(), QStringLiteral("FFFF"));

    TQBits text(8);
    text.Reset(0);
    text.SetAsString(QStringLiteral("0101"));
    EXPECT_EQ(text.GetAsString(), QStringLiteral("01010000"));
}

TEST(QBits, StreamForm)
{
    TQBits bits(40);
    bits.Reset(0);
    bits.SetBits({0, 9, 39}, true);
    const QByteArray stream = bits.GetAsBinString();
    EXPECT_EQ(stream.toHex(), QByteArray("28000000" "01020000" "80000000"));

    TQBits back;
    back.SetAsBinString(stream);
    EXPECT_EQ(back.Size(), 40);
    EXPECT_EQ(back.GetAsString(), bits.GetAsString());

    // Three bytes are not even a size: the set stays as it was. A size word that claims more
    // words than follow (a set cut short, a damaged word claiming 2^31 bits) or a negative one
    // is an error, and the set stays as it was too.
    back.SetAsBinString(QByteArray("\x05\x00\x00", 3));
    EXPECT_EQ(back.Size(), 40);
    EXPECT_EQ(back.GetAsHexString(), bits.GetAsHexString());
    for (const QByteArray &damaged : {stream.left(8), QByteArray("\xFF\xFF\xFF\x7F\x01\x00\x00\x00", 8),
                                      QByteArray("\xFF\xFF\xFF\xFF", 4)}) {
        EXPECT_THROW(back.SetAsBinString(damaged), EQBitsError) << damaged.toHex().constData();
        EXPECT_EQ(back.Size(), 40);
        EXPECT_EQ(back.GetAsHexString(), bits.GetAsHexString());
    }
}

TEST(QBits, AndAndNoBitsSet)
{
    TQBits empty;
    TQBits some(10);
    EXPECT_FALSE(some.BitsAnd(empty));

    // Spare bits count in BitsAnd but not in GetNoBitsSet without a list.
    TQBits spareOnly(10);
    spareOnly.Reset(0);
    spareOnly.ResetAlignMemory(0xFFFFFFFFu);
    EXPECT_TRUE(spareOnly.GetNoBitsSet());
    EXPECT_TRUE(spareOnly.BitsAnd(some));
    spareOnly.ResetAlignMemory(0);
    EXPECT_FALSE(spareOnly.BitsAnd(some));
    EXPECT_FALSE(empty.GetNoBitsSet());

    TQBits listed(10);
    listed.Reset(0);
    listed.SetBit(3, true);
    EXPECT_TRUE(listed.GetNoBitsSet({1, 2}));
    EXPECT_FALSE(listed.GetNoBitsSet({3}));
    EXPECT_THROW(listed.GetNoBitsSet({20}), EQBitsError);
}

TEST(QBits, DifferentLengthsNeverReadPastTheWords)
{
    // A long set against a short one: only the words both have are compared.
    TQBits longSet(100);
    longSet.Reset(0);
    longSet.SetBit(70, true);
    TQBits shortSet(10);
    EXPECT_FALSE(longSet.BitsAnd(shortSet));
    EXPECT_FALSE(shortSet.BitsAnd(longSet));
    longSet.SetBit(5, true);
    EXPECT_TRUE(longSet.BitsAnd(shortSet));

    // A one-word set reads as a 64-bit value with a zero high half.
    TQBits small(10);
    small.Reset(0);
    small.SetBit(9, true);
    EXPECT_EQ(small.GetAsInt64(), 512);
    EXPECT_EQ(TQBits().GetAsInt64(), 0);

    TQBits wide(2048);
    wide.Reset(0);
    wide.SetAsInt64(qint64(0x8000000100000002LL));
    EXPECT_EQ(wide.GetAsInt64(), qint64(0x8000000100000002LL));
    EXPECT_EQ(wide.Size(), 2048);
    TQBits grown;
    grown.SetAsInt64(5);
    EXPECT_EQ(grown.Size(), 64);
    EXPECT_EQ(grown.GetAsInt64(), 5);
}

TEST(QBits, AssignAndErrors)
{
    TQBits source(40);
    source.Reset(0);
    source.SetBits({1, 33}, true);
    TQBits copy(5);
    copy.Assign(source);
    EXPECT_EQ(copy.Size(), 40);
    EXPECT_EQ(copy.Words(), source.Words());

    TQBits some(8);
    some.Assign(source, {33});
    EXPECT_EQ(some.Size(), 40);
    EXPECT_TRUE(some.GetBit(33));
    EXPECT_TRUE(some.GetBit(1));   // not listed: keeps its own value

    try {
        some.GetBit(-1);
        FAIL();
    } catch (const EQBitsError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Bits index out of range"));
    }
    EXPECT_THROW(some.GetBit(40), EQBitsError);
    EXPECT_THROW(some.SetBit(-1, true), EQBitsError);
    EXPECT_THROW(some.SetSize(-1), EQBitsError);
    some.SetSize(0);
    EXPECT_EQ(some.BufferSize(), 0);
}
