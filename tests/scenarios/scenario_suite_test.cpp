// `isr boot` over several files or a folder: one line per file, a summary, and JUnit XML
// that xmllint reads, with a failure for each file whose boot missed what it expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"

namespace {

// Runs the isr tool as a child process on scenario files and checks what it gives back: the exit
// status, the lines on stdout and the JUnit file. Each test has a folder of its own, with written
// inputs under files/ and the out, err and junit.xml files beside that, outside the folder isr is
// told to search. Isr must run first, since Out and the report that XPath queries both come from
// the latest run.
class Suite : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test programs running at the same time out of each
    // other's files.
    Dir = std::filesystem::temp_directory_path() /
          ("isr-suite-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir / "files");
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // The temporary stream closes at the end of the statement, so the text is written out before isr
  // starts. It creates no folders: a subfolder in Name must exist already.
  void Write(const std::string &Name, const std::string &Text) { std::ofstream(Dir / "files" / Name) << Text; }
  // Runs isr with Arguments; answers the exit status, stdout in Out.
  int Isr(const std::string &Arguments, const std::filesystem::path &From = ".") {
    const std::string Command = "cd " + From.string() + " && " + std::string(ISR_TOOL) + " " + Arguments + " >" +
                                (Dir / "out").string() + " 2>" + (Dir / "err").string();
    const int Status = std::system(Command.c_str());
    Out = files::FileText(Dir / "out");
    // A shell ended by a signal gives -1, which matches no status the tests expect.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  // What xmllint's XPath answers on the JUnit file; "malformed" when it cannot read it.
  std::string XPath(const std::string &Expression) {
    // The shell's single quotes hold the expression together, so string literals inside it take
    // double quotes.
    const std::string Command = "xmllint --xpath '" + Expression + "' " + (Dir / "junit.xml").string() + " 2>/dev/null";
    FILE *Pipe = popen(Command.c_str(), "r");
    std::string Answer;
    char Buffer[256];
    while (fgets(Buffer, sizeof(Buffer), Pipe) != nullptr) Answer += Buffer;
    if (!Answer.empty() && Answer.back() == '\n') Answer.pop_back();
    return pclose(Pipe) == 0 ? Answer : "malformed";
  }

  std::filesystem::path Dir;
  std::string Out;
};

TEST_F(Suite, EveryFileOfTheProjectsFolderPasses) {
  size_t Files = 0;
  // Counted from the disk, so a new scenario needs no change here: with 12 files the summary must
  // say 12 files, 12 passed.
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(ISR_SCENARIOS_DIR)) {
    Files += Entry.path().extension() == ".json";
  }
  // The relative scenarios/ argument resolves from the parent folder. ISR_SCENARIOS_DIR must not
  // end in a slash, or parent_path would drop only the slash.
  const std::filesystem::path Project = std::filesystem::path(ISR_SCENARIOS_DIR).parent_path();
  ASSERT_EQ(Isr("boot scenarios/ --junit " + (Dir / "junit.xml").string(), Project), 0) << Out;
  EXPECT_NE(Out.find(std::to_string(Files) + " files: " + std::to_string(Files) + " passed, 0 failed, 0 refused"),
            std::string::npos) << Out;
  EXPECT_EQ(XPath("count(//testsuite/testcase)"), std::to_string(Files));
  EXPECT_EQ(XPath("count(//failure|//error)"), "0");
}

TEST_F(Suite, WrongPathsAndConditionsFailAndBadFilesAreErrors) {
  Write("good.json", R"({"expect": "normal"})");
  Write("wrong-path.json", R"({"expect": "recovery"})");
  // The damaged volume does lead to recovery, so the path matches and only the deciding condition
  // is wrong.
  Write("wrong-condition.json", R"({"expect": {"path": "recovery", "condition": "IsRecoveryHotKeyPressed"},
                                     "flash": {"damage": [{"op": "signature", "volume": "FV_MAIN"}]}})");
  Write("wrong-first-call.json", R"({"calls": [{"expect": "flash-update"}, {"expect": "normal"}]})");
  Write("not-json.txt", "ignored: a folder's suite is its *.json files");
  std::filesystem::create_directories(Dir / "files" / "board-b");
  Write("board-b/good-too.json", R"({"expect": "normal"})");
  const std::string Junit = " --junit " + (Dir / "junit.xml").string();
  ASSERT_EQ(Isr("boot " + (Dir / "files").string() + Junit), 1) << Out;
  EXPECT_NE(Out.find("FAIL  " + (Dir / "files" / "wrong-path.json").string() + ": boot path normal, expected recovery\n"),
            std::string::npos) << Out;
  EXPECT_NE(Out.find(": decided by IsFvCorrupted, expected IsRecoveryHotKeyPressed\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find(": call 1 of 2: boot path normal, expected flash-update\n"), std::string::npos) << Out;
  EXPECT_NE(Out.find("pass  " + (Dir / "files" / "board-b" / "good-too.json").string() + ": normal\n"),
            std::string::npos) << Out;
  // good.json and board-b/good-too.json pass and the three wrong-* files fail; not-json.txt is not
  // counted.
  EXPECT_NE(Out.find("5 files: 2 passed, 3 failed, 0 refused\n"), std::string::npos) << Out;
  EXPECT_EQ(XPath("count(//testcase)"), "5");
  EXPECT_EQ(XPath("count(//testcase[@name=\"good.json\"]/*)"), "0");
  EXPECT_EQ(XPath("string(//testcase[@name=\"wrong-path.json\"]/failure/@message)"),
            "boot path normal, expected recovery");

  // A file refused: an error of its own, with the message's markup escaped; a name that
  // is not UTF-8 stays well formed.
  Write("bad.json", R"({"pch": {"series": "<two>"}})");
  // 0xFF occurs nowhere in UTF-8, and 0xC3 needs a continuation byte, which the dot after it is
  // not.
  Write("name-\xFF\xC3.json", R"({"expect": "normal"})");
  // The three failures remain, but a refused file turns the status from 1 into 2.
  ASSERT_EQ(Isr("boot " + (Dir / "files").string() + Junit), 2) << Out;
  EXPECT_EQ(XPath("string(//testcase[@name=\"bad.json\"]/error/@message)"),
            "pch.series: '<two>' is not a decimal or 0x-prefixed number");
  EXPECT_EQ(XPath("string(/testsuites/@errors)"), "1");
  EXPECT_EQ(XPath("count(//testcase)"), "7");
}

TEST_F(Suite, SeveralFilesNamedRunInTheOrderGiven) {
  // Named in reverse alphabetical order, so a run that sorted its arguments would fail.
  Write("b.json", R"({"expect": "normal"})");
  Write("a.json", R"({"expect": "normal"})");
  ASSERT_EQ(Isr("boot " + (Dir / "files" / "b.json").string() + " " + (Dir / "files" / "a.json").string()), 0);
  EXPECT_LT(Out.find("b.json"), Out.find("a.json")) << Out;
  EXPECT_EQ(Isr("boot " + (Dir / "files" / "b.json").string() + " " + (Dir / "files" / "a.json").string() + " --json"), 2);
}

}  // namespace
