#include "platform/os/CmdLine.h"

#include <gtest/gtest.h>

TEST(CmdLine, SwitchesAndValues)
{
    const QStringList args{"/opt/tallric", "-ID", "3", "/notrace", "-PATH=/srv/shop", "-Page=11", "-Alone"};
    EXPECT_TRUE(CmdLine::FindCmdLineSwitch(args, "NoTrace"));
    EXPECT_TRUE(CmdLine::FindCmdLineSwitch(args, "path"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch(args, "debug"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch({"-notrace"}, "notrace"));   // the program's own path is no switch

    QString value;
    EXPECT_TRUE(CmdLine::FindCmdLineSwitchValue(args, "id", &value));
    EXPECT_EQ(value, "3");
    EXPECT_TRUE(CmdLine::FindCmdLineSwitchValue(args, "PATH", &value));
    EXPECT_EQ(value, "/srv/shop");
    EXPECT_TRUE(CmdLine::FindCmdLineSwitchValue(args, "alone", &value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(CmdLine::FindCmdLineSwitchValue(args, "Screen", &value));

    // Linux style: two dashes; three or none make no switch.
    const QStringList linux{"tallric", "--UserName=ann", "--notrace", "---debug", "Page=3", "--", "-"};
    EXPECT_TRUE(CmdLine::FindCmdLineSwitchValue(linux, "UserName", &value));
    EXPECT_EQ(value, "ann");
    EXPECT_TRUE(CmdLine::FindCmdLineSwitch(linux, "notrace"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch(linux, "debug"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch(linux, "-debug"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch(linux, "Page"));
    EXPECT_FALSE(CmdLine::FindCmdLineSwitch(linux, ""));
}

TEST(CmdLine, LoggedCommandLineHidesPasswords)
{
    EXPECT_EQ(CmdLine::LoggableCommandLine({"tallric", "-UserName=ann", "-UserPassword=s3cret", "/userpassword",
                                            "other", "-PATH=/my shop"}),
              "tallric -UserName=ann -UserPassword=*** /userpassword *** \"-PATH=/my shop\"");
    // Whatever the switch begins with.
    EXPECT_EQ(CmdLine::LoggableCommandLine({"tallric", "--UserPassword=a", "---userpassword=b", "UserPassword=c", "--USERPASSWORD",
                                            "d", "-UserPasswordFile=/run/pw"}),
              "tallric --UserPassword=*** ---userpassword=*** UserPassword=*** --USERPASSWORD *** -UserPasswordFile=/run/pw");
}

TEST(CmdLine, ProgramArgumentsStartWithTheProgram)
{
    const QStringList args = CmdLine::ProgramArguments();
    ASSERT_FALSE(args.isEmpty());
    EXPECT_TRUE(args.first().endsWith("platform_os_tests"));
}
