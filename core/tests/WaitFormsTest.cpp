#include "core/WaitForms.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

TEST(TimedMessage, ClosesAfterOneTickPerSecondOrAtOnceOnOk)
{
    TformTimedMessage::TickInterval = 1;
    struct Case { int MaxValue; bool PressOk; int Ticks; };
    const Case cases[] = {{15000, false, 15}, {500, false, 1}, {15000, true, 0}};
    for (const Case &c : cases) {
        int ticks = -1;
        bool full = false;
        QString caption, text;
        TformTimedMessage::OnShow = [&](TformTimedMessage &form) {
            caption = form.windowTitle();
            text = form.Message();
            if (c.PressOk)
                form.PressOk();
            QObject::connect(form.ProgressBar(), &QProgressBar::valueChanged, [&](int value) {
                ticks = form.Ticks();
                full = value == form.ProgressBar()->maximum();
            });
        };
        TformTimedMessage::ShowMessage("Closed", "Your work time is expired", false, c.MaxValue);
        EXPECT_EQ(caption, "Closed");
        EXPECT_EQ(text, "Your work time is expired");
        EXPECT_EQ(c.PressOk ? 0 : ticks, c.Ticks) << c.MaxValue;
        EXPECT_EQ(full, !c.PressOk) << c.MaxValue;
    }
    TformTimedMessage::OnShow = {};
    TformTimedMessage::TickInterval = 1000;
}

TEST(WaitForms, WaitNoteKeepsItsFirstTextAndLoadingBarRepaintsOnlyOnChange)
{
    ShowWaitingMsg("Reading products");
    ShowWaitingMsg("Reading groups");
    ASSERT_NE(FrmWaitMsg(), nullptr);
    EXPECT_EQ(FrmWaitMsg()->Msg(), "Reading products");
    CloseWaitingMsg();
    EXPECT_EQ(FrmWaitMsg(), nullptr);
    CloseWaitingMsg();   // none: nothing happens

    TLoadingForm bar;
    bar.Init(10);
    EXPECT_EQ(bar.Label()->text(), "Loading...");
    bar.Progress(3);
    bar.Progress(3);
    EXPECT_EQ(bar.Repaints(), 1);
    EXPECT_EQ(bar.Bar()->value(), 3);
}
