/*
 * Drives the modal date dialog from within its own event loop. A test queues its clicks with
 * WhenShown and then calls GetNewDate, which returns once those clicks have closed the dialog. The
 * queuing has to come first, since the test body stands still while the dialog is open.
 */
#include "products/ChangeDateForm.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace ChangeDateFormTestDetail {

// Runs `act` on the dialog once it is shown modally.
void WhenShown(std::function<void(TChangeDateForm &)> act)
{
    // A zero timer fires when events are next processed, here in the dialog's modal loop, so the
    // active modal widget is the dialog by then.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto *dialog = dynamic_cast<TChangeDateForm *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

} // namespace ChangeDateFormTestDetail

using namespace ChangeDateFormTestDetail;

TEST(ChangeDateForm, CancelStillGivesTheDateShownUnderTheDefaultPrompt)
{
    QString prompt;
    WhenShown([&](TChangeDateForm &dialog) {
        prompt = dialog.Label1->text();
        EXPECT_EQ(dialog.windowTitle(), "Change date");
        EXPECT_EQ(dialog.Date(), QDate::currentDate());
        dialog.DateEdit->setDate(QDate(2026, 3, 14));
        dialog.cxButtonCancel->click();
    });
    QDate date;
    EXPECT_FALSE(TChangeDateForm::GetNewDate(date));
    EXPECT_EQ(date, QDate(2026, 3, 14));
    EXPECT_EQ(prompt, "Change date for selected items:");
}

TEST(ChangeDateForm, OkWithAnEmptyDateStaysOpenUntilADateIsGiven)
{
    bool stayedOpen = false;
    WhenShown([&](TChangeDateForm &dialog) {
        EXPECT_EQ(dialog.Label1->text(), "Print the menu of:");
        dialog.SetDate(QDate());
        EXPECT_FALSE(dialog.Date().isValid());
        dialog.cxButtonOk->click();
        // Kept in a flag because the second OK closes the dialog: the first one must neither hide
        // it nor set Accepted.
        stayedOpen = dialog.isVisible() && dialog.result() != QDialog::Accepted;
        dialog.DateEdit->setDate(QDate(2026, 12, 24));
        dialog.cxButtonOk->click();
    });
    QDate date;
    EXPECT_TRUE(TChangeDateForm::GetNewDate(date, "Print the menu of:"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(date, QDate(2026, 12, 24));
}
