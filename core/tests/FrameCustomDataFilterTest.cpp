/*
 * Checks how filter frames turn edits into filter runs. A frame reports an edit with
 * FilterValueChanged: false starts a pause, true asks for a run at once, and inside BeginUpdate
 * and EndUpdate both wait. In a run the controller has its registered frames write their parts
 * through DoUpdateFilter and then raises its notices. The last test follows the same path through
 * a form, where the finished filter arrives in DoApplyFilter. Pauses are real timers, so the tests
 * must let the event loop run.
 */
#include "core/FrameCustomDataFilter.h"
#include "core/FormWithFrameFilters.h"

#include "platform/os/Exception.h"

#include <QApplication>
#include <QDockWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace framefilter_test {

// Counts the filter runs that reach the frame and can be told to fail. Its pause is 30 ms, against
// 600 ms in the base class.
class TCountingFrame : public TFrameCustomDataFilter {
public:
    int GetDelayedFilterTimerInterval() const override { return 30; }
    void DoUpdateFilter() override
    {
        // Counted before the throw, so a failed run counts too.
        ++Updates;
        if (Fail)
            throw Exception("frame failed");
    }
    int Updates = 0;
    bool Fail = false;
};

struct TFilterFixture {
    TFilterFixture()
    {
        controller.OnApplyFilter = [this](TCustomFilterController *) { ++applied; };
        controller.OnFilterChanged = [this](TCustomFilterController *) { ++changed; };
        text.SetFilterController(&controller);
        box.SetFilterController(&controller);
        // Registers the same frame a second time; the controller must still list it once, or one
        // run would update it twice.
        box.SetFilterController(&controller);
    }
    // Declared before the frames so that it outlives them and they can still leave its list when
    // destroyed.
    TCustomFilterController controller{nullptr};
    TCountingFrame text, box;
    int applied = 0, changed = 0;
};

} // namespace framefilter_test

using framefilter_test::TFilterFixture;

TEST(TFrameCustomDataFilter, TypingRefiltersOnceAfterThePause)
{
    TFilterFixture f;
    ASSERT_EQ(f.controller.FilterList().size(), 2u);
    for (int key = 0; key < 3; ++key)
        f.text.FilterValueChanged(false);
    ASSERT_TRUE(f.text.DelayedFilterTimer());
    EXPECT_EQ(f.text.DelayedFilterTimer()->interval(), 30);
    EXPECT_EQ(f.applied, 0);
    // The timer can fire only while wait() runs the event loop. The 2000 ms are an upper limit;
    // the wait ends at the first timeout.
    QSignalSpy fired(f.text.DelayedFilterTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(2000));
    EXPECT_EQ(f.applied, 1);
    EXPECT_EQ(f.changed, 1);
    // Every frame wrote its part.
    EXPECT_EQ(f.text.Updates, 1);
    EXPECT_EQ(f.box.Updates, 1);
    EXPECT_FALSE(f.text.DelayedFilterTimer()->isActive());

    // A box ticked while typing is pending applies both at once; the pause then ends quietly.
    f.text.FilterValueChanged(false);
    f.text.FilterValueChanged(true);
    // One run for two edits, from 1 to 2: the immediate edit stops the running timer.
    EXPECT_EQ(f.applied, 2);
    EXPECT_FALSE(f.text.DelayedFilterTimer()->isActive());
}

TEST(TFrameCustomDataFilter, BatchesApplyOnceAtTheOutermostEnd)
{
    TFilterFixture f;
    // An end without a begin is ignored and must not upset the count for the batch that follows.
    f.box.EndUpdate();
    EXPECT_EQ(f.applied, 0);
    f.box.FilterValueChanged(false);
    f.box.BeginUpdate();
    f.box.BeginUpdate();
    // Changes inside the batch wait for its end, a pending pause included.
    f.box.FilterValueChanged(false);
    f.box.FilterValueChanged(true);
    f.box.EndUpdate();
    // The first end took the depth from 2 to 1, so the batch is still open and this edit waits
    // too.
    f.box.FilterValueChanged(true);
    EXPECT_EQ(f.applied, 0);
    EXPECT_FALSE(f.box.DelayedFilterTimer() && f.box.DelayedFilterTimer()->isActive());
    f.box.EndUpdate();
    EXPECT_EQ(f.applied, 1);
    // A surplus end with nothing pending applies nothing.
    f.box.EndUpdate();
    EXPECT_EQ(f.applied, 1);
    // Twice the 30 ms pause, so a timer left running would have fired by now.
    QTest::qWait(60);
    EXPECT_EQ(f.applied, 1);

    // Text boxes of a plain frame wait 600 ms.
    TFrameCustomDataFilter plain;
    plain.SetFilterController(&f.controller);
    plain.FilterValueChanged(false);
    ASSERT_TRUE(plain.DelayedFilterTimer());
    EXPECT_EQ(plain.DelayedFilterTimer()->interval(), 600);
    EXPECT_TRUE(plain.DelayedFilterTimer()->isActive());
}

TEST(TCustomFilterController, FramesLeaveAndErrorsSkipTheChangeNotice)
{
    TFilterFixture f;
    f.box.Fail = true;
    // The error reaches the caller, the busy cursor is taken back and neither notice is raised.
    EXPECT_THROW(f.controller.UpdateFilter(), Exception);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.changed, 0);
    EXPECT_EQ(f.applied, 0);

    {
        framefilter_test::TCountingFrame gone;
        gone.SetFilterController(&f.controller);
        EXPECT_EQ(f.controller.FilterList().size(), 3u);
    }
    // The frame's destructor took it off the list, from 3 to 2. Passing a null controller, as
    // below, does the same for a living frame.
    EXPECT_EQ(f.controller.FilterList().size(), 2u);
    f.box.SetFilterController(nullptr);
    EXPECT_EQ(f.controller.FilterList().size(), 1u);

    auto controller = std::make_unique<TCustomFilterController>(nullptr);
    framefilter_test::TCountingFrame frame;
    frame.SetFilterController(controller.get());
    // Here the controller goes first. The frame's pointer must become null, so that a later
    // immediate edit does nothing instead of using a destroyed object.
    controller.reset();
    EXPECT_EQ(frame.FilterController(), nullptr);
    frame.FilterValueChanged(true);
    EXPECT_EQ(frame.Updates, 0);
}

namespace framefilter_test {

class TNameFilter : public TtrDataFilter {
public:
    void Reset() override { Text.clear(); }
    QString Text;
};

// A frame writing a text into the page's filter; the filter is set while the text is not empty.
class TTextFrame : public TFrameCustomDataFilter {
public:
    using TFrameCustomDataFilter::TFrameCustomDataFilter;
    int GetDelayedFilterTimerInterval() const override { return 30; }
    bool GetIsFilterSet() const override { return !Text.isEmpty(); }
    // The cast holds because the page below creates its controller with a TNameFilter.
    void DoUpdateFilter() override { static_cast<TNameFilter &>(FilterController()->Filter()).Text = Text; }
    void Type(const QString &text)
    {
        // Stored before the notice, because the run reads Text when it happens, not when it is
        // requested.
        Text = text;
        FilterValueChanged(false);
    }
    QString Text;
};

class TFilterPage : public TFormWithFrameFilters {
public:
    TFilterPage()
    {
        setObjectName("TFilterPage");
        // Created in the constructor, since RegisterFilters uses it later. The panel, as its
        // parent, owns it.
        Frame = new TTextFrame(FilterPanel());
        FilterPanel()->setWidget(Frame);
    }
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override
    {
        return std::make_unique<TCustomFilterController>(std::make_unique<TNameFilter>());
    }
    void RegisterFilters(TCustomFilterController &controller) override { Frame->SetFilterController(&controller); }
    void DoApplyFilter(TtrDataFilter &filter) override { Applied << static_cast<TNameFilter &>(filter).Text; }
    TTextFrame *Frame;
    QStringList Applied;
};

} // namespace framefilter_test

TEST(TFormWithFrameFilters, TypingInASidePanelRefiltersThePageAfterThePause)
{
    framefilter_test::TFilterPage page;
    // Called once the object is complete, as the overrides above cannot be reached from a base
    // constructor. After it the controller exists and the frame is registered.
    page.AfterConstruction();
    ASSERT_TRUE(page.FilterController());
    ASSERT_EQ(page.FilterController()->FilterList().size(), 1u);
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), -1);

    page.Frame->Type("b");
    page.Frame->Type("br");
    page.Frame->Type("bre");
    EXPECT_TRUE(page.Applied.isEmpty());
    QSignalSpy fired(page.Frame->DelayedFilterTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(2000));
    // Three edits within one pause give one run, which sees only the last text.
    EXPECT_EQ(page.Applied, QStringList({"bre"}));
    // The panel holding a frame whose filter is set is marked.
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), 0);

    page.Frame->Text.clear();
    page.Frame->FilterValueChanged(true);
    // Clearing is applied too, as an empty text, and the panel loses its mark: index 0 goes back
    // to -1.
    EXPECT_EQ(page.Applied, QStringList({"bre", ""}));
    EXPECT_EQ(TFormWithFrameFilters::PanelImageIndex(*page.FilterPanel()), -1);
}
