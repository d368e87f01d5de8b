/*
 * Checks how a touch key turns into JSON text and back, first on the text alone and then through
 * the system clipboard. The text-only tests write a key with GetAsJson and read it back through
 * LoadText, which runs recognition before loading, so a refused text shows at which stage it
 * failed. The last test uses one TTouchKeyClipboard for both copying and pasting, because the
 * password it expects back is absent from the clipboard text. The tests need a running
 * QGuiApplication for the clipboard and the jq program to start as a process.
 */
#include "keyboards/TouchKeyClipboard.h"
#include "keyboards/tests/KbdTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace KbdTest;

namespace {

// Compared as a whole string, so member order, spacing and number format all count. Colours are
// plain decimal: 0x00FF00 appears as 65280. UserPassword stays in the text but empty, although
// ProductKey sets one.
const char *const ProductKeyText =
    R"({"TallricTouchKey":1,"KeyDef":{"Code":2,"Value":1001,"BColor":65280,"FColor":0,"Caption":"Espresso",)"
    R"("Params":"","Image":3,"UserLevel":1,"UserPassword":"","UseText":true,"UseIcon":false,"AsciiCode":0,"Macro":[]}})";

std::unique_ptr<TTRKeyDef> ProductKey()
{
    auto key = Key(9, atProduct, 1001, 2, 1);
    key->BColor = 0x00FF00;
    key->Caption = QStringLiteral("Espresso");
    key->Image = 3;
    key->UserLevel = 1;
    key->UserPassword = QStringLiteral("secret");
    key->UseText = true;
    return key;
}

// Loads a clipboard text into a key as a paste does; the failure text when it is refused.
QString LoadText(TTRKeyDef &key, const QString &text)
{
    QJsonObject parsed;
    // Recognition comes first and only answers yes or no; a recognised text can still be refused
    // by the load below, which gives a reason.
    if (!RecognizeTouchKey(text, &parsed))
        return QStringLiteral("not recognised");
    try {
        key.LoadFromJson(parsed);
    } catch (const EInvalidTouchKeyClipboard &error) {
        return error.Message();
    }
    // A null QString compares equal to an empty one, so success matches the "" used as expected
    // failure in the Recognition cases.
    return QString();
}

}

TEST(TouchKeyClipboard, ProductKeyTextWithoutPassword)
{
    const auto key = ProductKey();
    const QString text = key->GetAsJson();
    EXPECT_EQ(text, QString::fromUtf8(ProductKeyText));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));

    // An independent JSON reader reads the same members in the same order.
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-c"), QStringLiteral(".")});
    ASSERT_TRUE(jq.waitForStarted());
    jq.write(text.toUtf8());
    // jq exits only at the end of its input; with the channel left open, the wait below would run
    // into its 30 second limit.
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(30000));
    // jq ends its output with a newline, which trimmed() removes before the exact comparison.
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(), text);

    TTRKeyDef pasted;
    // The text carries no ID, so a load must leave this one alone.
    pasted.ID = 14;
    ASSERT_TRUE(LoadText(pasted, text).isEmpty());
    EXPECT_EQ(pasted.ID, 14);
    EXPECT_EQ(pasted.ScaleX, 1);
    EXPECT_EQ(pasted.Code, atProduct);
    EXPECT_EQ(pasted.Value, 1001);
    EXPECT_EQ(pasted.BColor, 0x00FF00u);
    EXPECT_EQ(pasted.Image, 3);
    EXPECT_EQ(pasted.UserLevel, 1);
    EXPECT_TRUE(pasted.UseText);
    // Both no list and an empty list are accepted for "Macro":[]; Macros() is only called once a
    // list is known to exist.
    EXPECT_TRUE(!pasted.HasMacroList() || pasted.Macros()->empty());
}

TEST(TouchKeyClipboard, MacroKeyAndEscapesRoundTrip)
{
    auto key = Key(1, atMacro);
    key->Caption = QStringLiteral("Say \"hi\" \\ bye\ttab\x01 \u00e9\u00ff\u20ac");
    key->Params = QStringLiteral("line\r\nnext");
    // 2147483663 in decimal, above the largest signed 32-bit value, so the colour has to survive
    // as an unsigned number.
    key->BColor = 0x8000000F;
    key->AsciiCode = 13;
    AddStep(*key, atProduct, 1001, QStringLiteral("q=2"));
    AddStep(*key, atFixed, 13, QStringLiteral("\""));
    AddStep(*key, atKbdSwitch, -1);
    const QString text = key->GetAsJson();
    EXPECT_TRUE(text.contains(QStringLiteral(R"(\"hi\" \\ bye\ttab\u0001 )") + QChar(0xE9) + QStringLiteral(R"(\u00ff\u20ac")")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(R"("Params":"line\r\nnext")")));

    TTRKeyDef pasted;
    AddStep(pasted, atFunction, 5);   // steps of the key before are replaced
    ASSERT_TRUE(LoadText(pasted, text).isEmpty());
    EXPECT_EQ(pasted.Caption, key->Caption);
    EXPECT_EQ(pasted.Params, key->Params);
    EXPECT_EQ(pasted.BColor, 0x8000000Fu);
    EXPECT_EQ(pasted.AsciiCode, 13);
    // Stops the test on a wrong count, since the loop below indexes three steps. Four would mean
    // that the earlier atFunction step was kept.
    ASSERT_EQ(pasted.Macros()->size(), 3u);
    const std::vector<std::pair<int, int>> expected = {{atProduct, 1001}, {atFixed, 13}, {atKbdSwitch, -1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*pasted.Macros())[i]->Action, expected[i].first);
        EXPECT_EQ((*pasted.Macros())[i]->Value, expected[i].second);
    }
    EXPECT_EQ((*pasted.Macros())[1]->Params, QStringLiteral("\""));
}

TEST(TouchKeyClipboard, Recognition)
{
    struct Case { const char *text; const char *failure; };
    // The marker must be the number 1: 2 and "1" are not recognised, while 1.0 is the same number
    // and passes. Once the marker fits, a bad or absent KeyDef is an error with a reason instead.
    // 1e12 is a valid JSON number but does not fit a 32-bit int.
    const Case cases[] = {
        {R"({"TallricTouchKey":2,"KeyDef":{"Code":2}})", "not recognised"},
        {"TallricTouchKey is a word in this note", "not recognised"},
        {R"({"KeyDef":{"Code":2}})", "not recognised"},
        {R"({"TallricTouchKey":"1","KeyDef":{"Code":2}})", "not recognised"},
        {R"({"TallricTouchKey":1.0,"KeyDef":{"Code":2}})", ""},
        {R"({"TallricTouchKey":1,"KeyDef":{"Code":"2"}})", "Can not load TouchKey from json. Reason: \"Code\" is not a number."},
        {R"({"TallricTouchKey":1})", "Can not load TouchKey from json. Reason: Can not find KeyDef object."},
        {R"({"TallricTouchKey":1,"KeyDef":{"Code":8,"Macro":{}}})", "Can not load TouchKey from json. Reason: \"Macro\" is not an array."},
        {R"({"TallricTouchKey":1,"KeyDef":{"Code":2,"UseText":1}})", "Can not load TouchKey from json. Reason: \"UseText\" is not true or false."},
        {R"({"TallricTouchKey":1,"KeyDef":{"Code":2,"Value":1e12}})", "Can not load TouchKey from json. Reason: \"Value\" is out of range."},
    };
    for (const Case &c : cases) {
        // A fresh key for each case keeps one load from affecting the next.
        TTRKeyDef key;
        EXPECT_EQ(LoadText(key, QString::fromUtf8(c.text)), QString::fromUtf8(c.failure)) << c.text;
    }
}

TEST(TouchKeyClipboard, PasswordStaysInTheProgram)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    TTouchKeyClipboard board;
    const auto source = ProductKey();
    TTRKeyDef empty;
    EXPECT_FALSE(board.Copy(empty));
    ASSERT_TRUE(board.Copy(*source));
    EXPECT_EQ(clipboard->text(), QString::fromUtf8(ProductKeyText));
    EXPECT_TRUE(board.HasTouchKey());

    TTRKeyDef target;
    target.ID = 20;
    target.ScaleY = 2;
    QString error;
    ASSERT_TRUE(board.Paste(target, &error)) << error.toStdString();
    // The clipboard text checked above has an empty password, so this value can't have come from
    // it.
    EXPECT_EQ(target.UserPassword, QStringLiteral("secret"));
    EXPECT_EQ(target.Value, 1001);
    EXPECT_EQ(target.ID, 20);
    EXPECT_EQ(target.ScaleY, 2);

    // The same key written by another program (even with a password member) brings none.
    QString foreign = QString::fromUtf8(ProductKeyText);
    // The text now differs from what the board copied, and the password it names must not reach
    // the key either.
    foreign.replace(QStringLiteral(R"("UserPassword":"")"), QStringLiteral(R"("UserPassword":"guess")"));
    clipboard->setText(foreign);
    TTRKeyDef other;
    ASSERT_TRUE(board.Paste(other, &error));
    EXPECT_TRUE(other.UserPassword.isEmpty());
    EXPECT_EQ(other.Value, 1001);

    // A touch key that cannot be read leaves the target as it was.
    clipboard->setText(QStringLiteral(R"({"TallricTouchKey":1,"KeyDef":{"Caption":"New","Code":"2"}})"));
    EXPECT_FALSE(board.Paste(target, &error));
    // The message is built in layers: Paste puts its own reason in front of the one from the load.
    EXPECT_EQ(error, QStringLiteral("Can not paste touchkey from clipboard. Reason: Can not load TouchKey from json. Reason: "
                                    "\"Code\" is not a number."));
    // These values come from the first, successful paste into target.
    EXPECT_EQ(target.Value, 1001);
    EXPECT_EQ(target.UserPassword, QStringLiteral("secret"));

    // Text that is no touch key is passed over without a message.
    clipboard->setText(QStringLiteral("TallricTouchKey, but no JSON"));
    EXPECT_FALSE(board.HasTouchKey());
    EXPECT_FALSE(board.Paste(target, &error));
    // The string still held the message of the failed paste above, so Paste has to clear it.
    EXPECT_TRUE(error.isEmpty());
}
