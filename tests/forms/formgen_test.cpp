// What the generator makes of a form: the sample form holds each kind of state it reads.

#include "forms/samplecontrols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> itemsOf(const common::Control& c)
{
    std::vector<std::string> items;
    for (int i = 0; i < c.items().count(); ++i)
        items.emplace_back(c.items().at(i));
    return items;
}

TEST(Formgen, TextsBecomeWesternBytesEscapedIntoTheSource)
{
    const forms::SampleControls sample;
    // UTF-8 in the form, Windows-1252 in the model; no byte of the code page for the arrow.
    EXPECT_EQ(sample.form().self().caption(), "Caf\xE9 \x93quoted\x94 \\ back");
    EXPECT_EQ(sample.lblPrice.caption(), "\x80" "5 \xE9" "1 ? x");
    EXPECT_EQ(sample.lblPrice.hint(), "tab\tand \"quotes\"");
    // A memo's lines are joined by CR LF.
    EXPECT_EQ(sample.memo.text(), "one\r\ntwo");
}

TEST(Formgen, EachKindOfControlGetsItsDesignedState)
{
    const forms::SampleControls sample;
    EXPECT_EQ(sample.form().name(), "SampleForm");
    // A main window comes up shown.
    EXPECT_TRUE(sample.form().self().visible());

    EXPECT_FALSE(sample.lblPrice.visible());
    EXPECT_TRUE(sample.imgShown.visible());
    EXPECT_EQ(sample.txtName.text(), "typed");
    EXPECT_EQ(sample.txtName.caption(), "");
    EXPECT_FALSE(sample.txtName.enabled());
    EXPECT_EQ(sample.chkOn.caption(), "&On");
    EXPECT_TRUE(sample.chkOn.checked());
    EXPECT_EQ(itemsOf(sample.cmbPick), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(sample.cmbPick.itemIndex(), 1);
    EXPECT_EQ(sample.grpBox.caption(), "Group");
    // A tab widget's items are its pages' titles; each page's caption is its title.
    EXPECT_EQ(itemsOf(sample.tabs), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(sample.tabs.itemIndex(), 1);
    EXPECT_EQ(sample.pageOne.caption(), "One");
    EXPECT_EQ(sample.pageTwo.caption(), "Two");
    EXPECT_EQ(sample.btnInside.caption(), "Inside");
    EXPECT_EQ(sample.mnuFile.caption(), "&File");
    EXPECT_EQ(sample.actQuit.caption(), "&Quit");
    EXPECT_EQ(sample.actQuit.hint(), "Leave");
    // A declared component has the default state: a timer that runs.
    EXPECT_TRUE(sample.tmrTick.enabled());
    EXPECT_EQ(sample.tmrTick.tag(), 0);
}

TEST(Formgen, ArtworkAndTheCentralWidgetAreNoControls)
{
    const forms::SampleControls sample;
    EXPECT_EQ(sample.form().controlNames(),
              (std::vector<std::string>{"actQuit", "btnInside", "chkOn", "cmbPick", "grpBox",
                                        "imgShown", "lblPrice", "memo", "menuBar", "mnuFile",
                                        "pageOne", "pageTwo", "tabs", "tmrTick", "txtName"}));
}

} // namespace
