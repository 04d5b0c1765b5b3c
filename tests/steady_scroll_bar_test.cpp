// A bar repaints when its picture changes, and only then.
#include "text_boxes/steady_scroll_bar.h"

#include "paint_count.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each case must either repaint or leave the grabbed picture identical, so a skipped repaint can
// never hide a visible change.
TEST(SteadyScrollBar, RepaintsWhenThePictureChangesAndOnlyThen) {
    struct Case {
        const char* change;
        std::function<void(QScrollBar&)> make;
        bool repaints;
    };
    // The bar starts with a long range, at its end, the handle at its least length.
    const Case cases[] = {
        {"a longer range, followed to its end",
         [](QScrollBar& bar) {
             bar.setMaximum(bar.maximum() + 10);
             bar.setValue(bar.maximum());
         },
         false},
        {"a new page step the handle cannot show", [](QScrollBar& bar) { bar.setPageStep(11); },
         false},
        {"back to the middle", [](QScrollBar& bar) { bar.setValue(bar.maximum() / 2); }, true},
        {"a range short enough to lengthen the handle", [](QScrollBar& bar) { bar.setMaximum(20); },
         true},
        {"one step off the end, the handle where it was",
         [](QScrollBar& bar) { bar.setValue(bar.maximum() - 1); }, true},
    };
    for (const Case& c : cases) {
        // A fresh bar for each case keeps every change starting from the same long range, at its
        // end, with a page step of 10.
        SteadyScrollBar bar(Qt::Vertical, nullptr);
        bar.setRange(0, 100000);
        bar.setPageStep(10);
        bar.setValue(bar.maximum());
        bar.resize(16, 200);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        PaintCount count(&bar);
        // Waiting for one paint before counting means the count afterwards measures only the
        // change under test.
        bar.update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; })) << c.change;
        const QImage before = bar.grab().toImage();
        count.paints = 0;
        c.make(bar);
        if (c.repaints) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; })) << c.change;
        } else {
            // 50 ms gives any queued repaint time to arrive before checking that none came.
            QTest::qWait(50);
            EXPECT_EQ(count.paints, 0) << c.change;
            // Not repainted only if it looks exactly as it did.
            EXPECT_EQ(bar.grab().toImage(), before) << c.change;
        }
    }
}

} // namespace
