#include "platform/ui/qcxComboBox.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(qcxComboBox, ButtonsReportTheirIndex)
{
    TqcxComboBox box;
    box.ComboBox()->addItems({"Net 30 days", "Cash"});
    EXPECT_EQ(box.AddButton("..."), 0);
    EXPECT_EQ(box.AddButton("x"), 1);
    ASSERT_EQ(box.Buttons().size(), 2);
    box.show();

    QSignalSpy clicks(&box, &TqcxComboBox::OnButtonClick);
    QTest::mouseClick(box.Buttons()[1], Qt::LeftButton);
    QTest::mouseClick(box.Buttons()[0], Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[0][0].toInt(), 1);
    EXPECT_EQ(clicks[1][0].toInt(), 0);
    EXPECT_EQ(box.ComboBox()->currentText(), "Net 30 days");   // the buttons leave the choice alone
    EXPECT_EQ(box.focusProxy(), box.ComboBox());
}
