#include "purchasing/deliveries/ComplaintEditor.h"
#include "purchasing/tests/DeliveryFixture.h"

#include <QLibrary>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace DeliveryTesting;

namespace {

const QString LibraryDir = QStringLiteral(TEST_COMPLAINT_EDITOR_DIR);

// What the test library wrote, its calls and lines, one per line.
QStringList Calls(const QString &file)
{
    QFile calls(file);
    if (!calls.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
}

class ComplaintEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CallsFile.open());
        qputenv("TEST_COMPLAINT_FILE", QFile::encodeName(CallsFile.fileName()));
    }
    void TearDown() override { qunsetenv("TEST_COMPLAINT_FILE"); }

    QTemporaryFile CallsFile;
};

// The library gets the focused line with the other lines of its order, and what it changes in
// the lines is stored by the delivery's next save.
TEST_F(ComplaintEditing, LibraryChangesTheLinesOfTheFocusedOrder)
{
    TDeliveryInstallation inst;
    const int id = inst.Save(2, Lines(Line(100, 11, 4, 6, 7, 71), Line(500, 12, 1, 12), Line(200, 0, 5, 1, 7, 72)));
    TdmDeliveryData data(inst.Setup());
    TDeliveryRecord record;
    std::vector<std::unique_ptr<TDeliveryItem>> lines;
    ASSERT_TRUE(data.LoadDelivery(id, record, lines));
    lines[0]->OrderNr = lines[2]->OrderNr = "ORD7";
    TDeliveryItem &focused = *lines[2];
    std::unique_ptr<TDelivery> delivery = ComplaintDelivery(record.VendorID, record.DelivDate, lines, focused);
    ASSERT_EQ(delivery->Count(), 2);

    TComplaintEditor editor("ComplaintEditor.so", LibraryDir);
    ASSERT_TRUE(editor.Loaded()) << editor.Reason().toStdString();
    editor.ShowComplaintEditor(*delivery, focused.OrdDetlId);
    EXPECT_EQ(Calls(CallsFile.fileName()),
              QStringList({QStringLiteral("delivery %1 vendor 2 date 20260302 order 7 ORD7 selected 72 lines 2 size 1").arg(id),
                           "line 100  order 7 detail 71 received 24", "line 200  order 7 detail 72 received 5"}));
    EXPECT_EQ(focused.Damaged, 2);
    EXPECT_EQ(focused.DamageReason, "Crushed box");
    EXPECT_EQ(lines[0]->Damaged, 0);

    ASSERT_EQ(data.SaveDelivery(record, lines), id);
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "DAMAGED"), QStringList({"0", "0", "2"}));
    EXPECT_EQ(inst.Column("rtDelivDetls.DBF", "DMGE_REASN"), QStringList({"", "", "Crushed box"}));

    // A line without order goes with the other lines without order.
    std::unique_ptr<TDelivery> loose = ComplaintDelivery(record.VendorID, record.DelivDate, lines, *lines[1]);
    ASSERT_EQ(loose->Count(), 1);
    EXPECT_EQ(loose->Items(0), lines[1].get());
    EXPECT_EQ(loose->OrderID(), 0);
}

// No registered library, a missing one, one that is refused or one without "ChangeComplaint":
// the editor has no library and leaves the lines alone.
TEST_F(ComplaintEditing, WithoutUsableLibraryNothingHappens)
{
    struct Case { const char *Name; QString File; const char *Reason; };
    const Case cases[] = {
        {"unregistered", QString(), "no complaint editor is registered"},
        {"missing", "Absent.so", "Can not find"},
        {"with a folder", "../ComplaintEditor.so", "is not the name of a file"},
        {"without export", "NoComplaints.so", "does not export \"ChangeComplaint\""},
    };
    for (const Case &c : cases) {
        TComplaintEditor editor(c.File, LibraryDir);
        EXPECT_FALSE(editor.Loaded()) << c.Name;
        EXPECT_TRUE(editor.Reason().contains(QString::fromLatin1(c.Reason))) << c.Name << ": " << editor.Reason().toStdString();
        auto line = Line(100, 11, 4, 6, 7, 71);
        TDelivery delivery(1, 2, QDateTime(), "", 7);
        delivery.Add(line.get());
        editor.ShowComplaintEditor(delivery, 71);
        EXPECT_EQ(line->Damaged, 0) << c.Name;
        EXPECT_TRUE(Calls(CallsFile.fileName()).isEmpty()) << c.Name;
    }
}

// A library loaded in the process before stays loaded when the editor lets go of it.
TEST_F(ComplaintEditing, LibraryLoadedBeforeStaysLoaded)
{
    QLibrary before(QDir(LibraryDir).filePath("ComplaintEditor.so"));
    ASSERT_TRUE(before.load());
    ASSERT_TRUE(before.isLoaded());
    { TComplaintEditor editor("ComplaintEditor.so", LibraryDir); EXPECT_TRUE(editor.Loaded()); }
    EXPECT_TRUE(before.isLoaded());
    auto change = reinterpret_cast<void (*)(void *, int32_t)>(before.resolve("ChangeComplaint"));
    ASSERT_TRUE(change);
    before.unload();
}

} // namespace
