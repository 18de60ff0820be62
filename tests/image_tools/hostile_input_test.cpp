// Every subcommand that reads a file, given one it cannot use: a directory, a FIFO,
// /dev/zero, an empty file, a sparse 200 MB file and a file it may not read. Each must
// end at once (a FIFO must not block the open, a 200 MB file must not be read) with
// exit status 2 and one line that starts "isr:".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/run_isr.h"

namespace {

using tool::Ran;

// `timeout` only catches a hang (status 124); the test asserts no time.
Ran RunIsrUnder(const std::string &Prefix, const std::string &Arguments) {
  return tool::RunShell(Prefix + "timeout 20 " + tool::IsrPath() + " " + Arguments + " 2>&1 </dev/null");
}

class HostileInput : public testing::Test {
 protected:
  void SetUp() override {
    char Template[] = "/tmp/isr-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
    chmod(Dir.c_str(), 0755);  // the unprivileged run below must reach its files
    std::filesystem::create_directory(Dir + "/dir");
    ASSERT_EQ(mkfifo((Dir + "/fifo").c_str(), 0644), 0);
    std::ofstream(Dir + "/empty");
    std::filesystem::resize_file((std::ofstream(Dir + "/sparse"), Dir + "/sparse"), 200u << 20);
    std::ofstream(Dir + "/secret") << "{}";
    chmod((Dir + "/secret").c_str(), 0);
    std::ofstream(Dir + "/out.svg");
    std::ofstream(Dir + "/plain.json") << "{}";
    chmod((Dir + "/plain.json").c_str(), 0644);
    std::ofstream(Dir + "/bank.bin", std::ios::binary) << std::string(128, '\0');
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // A scenario whose flash is the given file.
  std::string Scenario(const std::string &Rom) {
    const std::string Path = Dir + "/scenario-" + std::to_string(Scenarios++) + ".json";
    std::ofstream(Path) << R"({"flash": {"rom_file": ")" << Rom << R"("}})";
    chmod(Path.c_str(), 0644);
    return Path;
  }

  std::string Dir;
  int Scenarios = 0;
};

TEST_F(HostileInput, EveryReaderRefusesWhatItCannotUseInOneLine) {
  struct Input {
    std::string Path;
    const char *Says;
    std::string Prefix = "";  // how isr is started
  };
  // Root reads a file whatever its mode: the unreadable row runs isr as nobody.
  const std::string Unprivileged = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const Input INPUTS[] = {
      {Dir + "/dir", "a directory, not a regular file"},
      {Dir + "/fifo", "a FIFO, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {Dir + "/empty", ""},
      {Dir + "/sparse", "0xC800000 bytes, more than"},
      {Dir + "/secret", "Permission denied", Unprivileged},
  };
  const std::string Out = " -o " + Dir + "/out.svg";
  for (const Input &In : INPUTS) {
    const std::string P = In.Path;
    const std::string COMMANDS[] = {
        "boot " + Scenario(P),
        "boot " + P,
        "image inspect " + P,
        "image check " + P + " --fv-network 0xFFF00000",
        "image sweep " + P + " --fv-network 0xFFF00000",
        "image map " + P + Out,
        "image build " + P + " -o " + Dir + "/built.rom",
        "cmos decode " + P,
        "cmos decode " + Dir + "/bank.bin --image " + P,
        "qemu " + Dir + "/plain.json --image " + P,
    };
    for (const std::string &Command : COMMANDS) {
      const Ran R = RunIsrUnder(In.Prefix, Command);
      const std::string Context = Command + "\n" + R.Output;
      EXPECT_EQ(R.Status, 2) << Context;
      EXPECT_EQ(R.Output.rfind("isr:", 0), 0u) << Context;
      EXPECT_EQ(std::count(R.Output.begin(), R.Output.end(), '\n'), 1) << Context;
      // A folder given to boot is a suite of its *.json files, and this one holds none.
      const bool Suite = Command == "boot " + Dir + "/dir";
      EXPECT_NE(R.Output.find(Suite ? "no scenario files (*.json) in this folder" : In.Says), std::string::npos) << Context;
    }
  }
}

}  // namespace
