#include "reports/framework/ProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(ProgressDlg, LabelsInCountAndPercentForm)
{
    TProgressDlg dialog;
    dialog.StartProgress(10);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_TRUE(dialog.CurrentDataLabel()->text().isEmpty());
    for (int i = 0; i < 3; ++i)
        dialog.IncProgress();
    EXPECT_EQ(dialog.CurrentDataLabel()->text(), "3 : 10");
    EXPECT_EQ(dialog.ProgressBar()->value(), 3);

    dialog.StartProgress(8);
    for (int i = 0; i < 4; ++i)
        dialog.IncProgress("%");
    EXPECT_EQ(dialog.CurrentDataLabel()->text(), " 50 %");
    dialog.IncProgress("Reading 03/03/2024");
    EXPECT_EQ(dialog.CurrentDataLabel()->text(), "Reading 03/03/2024");

    // No percentage of nothing; steps beyond the maximum keep the bar full.
    dialog.StartProgress(0);
    dialog.IncProgress("%");
    EXPECT_TRUE(dialog.CurrentDataLabel()->text().isEmpty());
    dialog.StartProgress(2);
    for (int i = 0; i < 3; ++i)
        dialog.IncProgress("%");
    EXPECT_EQ(dialog.CurrentDataLabel()->text(), "150 %");
    EXPECT_EQ(dialog.ProgressBar()->value(), 2);
    EXPECT_FALSE(dialog.GetStop());
}

TEST(ProgressDlg, CancelStopsTheLoop)
{
    TProgressDlg dialog;
    dialog.StartProgress(1000);
    // The click waits in the event queue, as a user's does, until the loop lets events run.
    QMetaObject::invokeMethod(dialog.CancelBtn(), &QPushButton::click, Qt::QueuedConnection);
    int steps = 0;
    while (steps < 1000 && !dialog.GetStop()) {
        dialog.IncProgress();
        ++steps;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(dialog.isVisible()) << "the loop's owner closes the window";
}

TEST(ProgressDlg, CloseBoxAndEscapeOnlyAskToStop)
{
    for (bool escape : {false, true}) {
        TProgressDlg dialog;
        dialog.StartProgress(5);
        if (escape)
            dialog.reject();
        else
            dialog.close();
        EXPECT_TRUE(dialog.GetStop()) << escape;
        EXPECT_TRUE(dialog.isVisible()) << escape;
    }
}
