#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>

#include "FrameFixture.h"
#include "ui/CommandIds.h"
#include "ui/FileList.h"

namespace {

class WindowSettings : public FrameFixture {};

// What one run leaves is what the next one starts with; the test run's configuration folder
// is its own (see main.cpp).
// The scan mode does not: a complete scan chosen once would cost an hour on every later scan
// of a large card.
TEST_F(WindowSettings, GeometrySplitterColumnsAndOptionsSurviveARestart) {
    OpenFrame();
    frame->resize(900, 600);
    frame->splitter->setSizes({300, 600});
    frame->listView->setColumnWidth(0, 321);
    frame->Action(ID_FLAT_VIEW)->setChecked(true);
    frame->Action(ID_PREVIEW)->setChecked(true);
    doc->scanRequest.completeScan = true;
    frame->Action(ID_LONG_NAMES)->trigger();
    ASSERT_FALSE(doc->scanRequest.longNames);
    frame.reset();

    MakeDocument();
    ASSERT_TRUE(doc->scanRequest.longNames);
    OpenFrame();
    EXPECT_EQ(frame->size(), QSize(900, 600));
    EXPECT_EQ(frame->splitter->sizes().front(), 300);
    EXPECT_EQ(frame->listView->columnWidth(0), 321);
    EXPECT_TRUE(frame->Action(ID_FLAT_VIEW)->isChecked());
    EXPECT_TRUE(frame->Action(ID_PREVIEW)->isChecked());
    EXPECT_FALSE(doc->scanRequest.completeScan);
    EXPECT_FALSE(doc->scanRequest.longNames);
    EXPECT_FALSE(frame->Action(ID_LONG_NAMES)->isChecked());
}

TEST_F(WindowSettings, AFirstStartUsesTheDefaults) {
    OpenFrame();
    EXPECT_FALSE(doc->scanRequest.completeScan);
    EXPECT_TRUE(doc->scanRequest.longNames);
    EXPECT_EQ(frame->splitter->sizes().front(), 212);
}

}  // namespace
