// isr qemu: boots a scenario on the emulated q35 machine and prints what the image saw.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "tools/image_tools/image_error.h"
#include "tools/image_tools/input_file.h"
#include "tools/image_tools/inspect.h"
#include "tools/image_tools/pi_text.h"
#include "tools/isr/commands.h"
#include "tools/isr/scenario_file.h"
#include "tools/qemu/boot_report.h"
#include "tools/qemu/qemu_machine.h"
#include "tools/scenario/emulated.h"
#include "tools/scenario/report.h"
#include "tools/scenario/report_names.h"

namespace isr {

namespace {
using namespace std::chrono_literals;

constexpr int QEMU_REPORT_DONE = (0x10 << 1) | 1;   // the image's report is complete
constexpr int QEMU_IMAGE_FAILED = (0x11 << 1) | 1;  // the image could not run the module
constexpr uint32_t BOOT_PATH_RECOVERY = 1;
constexpr uint32_t BOOT_PATH_FLASH_UPDATE = 2;

struct QemuCommandOptions {
  std::string Path;
  std::string Image;
  bool Json = false;
  std::string Expect;
  std::string CmosDump;
};

constexpr int UPPER_BANK_FIRST = 0x80;

// The upper bank as the image reported it after the boot: 128 raw bytes, indexes 0x80 to
// 0xFF, the form `isr cmos decode` reads as an upper-bank dump.
bool WriteCmosDump(const qemu::BootReport &R, const std::string &Path) {
  std::string Bytes;
  for (int Index = UPPER_BANK_FIRST; Index < 0x100; Index++) {
    if (R.Cmos[Index] < 0) {
      std::cerr << "isr: the image did not report CMOS index 0x" << std::hex << std::uppercase << Index << "\n";
      return false;
    }
    Bytes.push_back(static_cast<char>(R.Cmos[Index]));
  }
  std::ofstream Out(Path, std::ios::binary);
  Out << Bytes;
  if (!Out.flush()) {
    std::cerr << "isr: cannot write " << Path << "\n";
    return false;
  }
  return true;
}

// The image beside isr in the build tree: <build>/tools/isr/isr, <build>/tools/emu_image/.
std::string DefaultImage() {
  // The link gives the running executable whatever the working directory is. From /b/tools/isr/isr
  // two parent steps lead to /b/tools, and the image is /b/tools/emu_image/isr_emu.rom. An
  // unreadable link throws.
  const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe");
  return (Exe.parent_path().parent_path() / "emu_image" / "isr_emu.rom").string();
}

// The image's bytes, or none after saying on stderr why it cannot be read.
std::vector<uint8_t> ReadImage(const std::string &Path) {
  try {
    std::vector<uint8_t> Bytes = image_tools::ReadInputFile(Path, image_tools::MAX_FLASH_FILE);
    if (Bytes.empty()) std::cerr << "isr: the emulated machine's image " << Path << " is empty\n";
    return Bytes;
  } catch (const image_tools::InputError &E) {
    std::cerr << "isr: the emulated machine's image " << E.what() << "\n";
    return {};
  }
}

// The condition that decided, from the messages the image shows: the volume check and
// the top-swap check speak when they answer TRUE; a recovery neither spoke of was the
// hot key, the first condition of the list; a flash update is the media capsule.
std::string Decider(const qemu::CallReport &C) {
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test; the same text later in a message does not count.
  auto Said = [&](const std::string &Start) {
    for (const std::string &M : C.Messages) {
      if (M.rfind(Start, 0) == 0) return true;
    }
    return false;
  };
  // The boot path is judged before the messages: a volume-check message in a call that did not end
  // in recovery names no condition. If both recovery messages are present, the volume check wins.
  if (C.BootPath == BOOT_PATH_FLASH_UPDATE) return "IsMediaCapsulePresent";
  // The empty answer becomes null in the JSON report and "none" in the printed one.
  if (C.BootPath != BOOT_PATH_RECOVERY) return "";
  if (Said("[IsFvCorrupted]")) return "IsFvCorrupted";
  if (Said("[RecoveryWhenTopSwap]")) return "RecoveryWhenTopSwap";
  return "IsRecoveryHotKeyPressed";
}

// "EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI {GUID}", as the workbench's report names a PPI.
std::string PpiName(const std::string &Guid) {
  const std::optional<EFI_GUID> G = image_tools::ParseGuid(Guid);
  return G ? scenario::GuidName(*G) : "{" + Guid + "}";
}

std::vector<std::string> PpiNames(const std::vector<std::string> &Guids) {
  std::vector<std::string> Names;
  for (const std::string &G : Guids) Names.push_back(PpiName(G));
  return Names;
}

nlohmann::json ReportJson(const qemu::BootReport &R, const std::string &Description) {
  using nlohmann::json;
  json Calls = json::array();
  for (const qemu::CallReport &C : R.Calls) {
    json Codes = json::array();
    for (const qemu::StatusCode &S : C.StatusCodes) {
      const scenario::StatusCodeText T = scenario::DecodeStatusCode(S.Type, S.Value);
      Codes.push_back({{"type", T.Type}, {"class", T.Class}, {"operation", T.Operation},
                       {"type_value", S.Type}, {"value", S.Value}});
    }
    const std::string Decided = Decider(C);
    Calls.push_back({{"status", scenario::StatusText(C.Status)},
                     {"boot_path", scenario::BootPathWord(C.BootPath)},
                     {"answered_true", Decided.empty() ? json(nullptr) : json(Decided)},
                     {"ppis", PpiNames(C.Installed)},
                     {"status_codes", Codes},
                     {"messages", C.Messages},
                     {"pm_timer_ticks", C.Ticks},
                     {"stack_bytes", C.StackBytes}});
  }
  json Out = {{"description", Description}, {"machine", "q35"}, {"calls", Calls}};
  Out["boot_path"] = R.Calls.empty() ? json(nullptr) : json(scenario::BootPathWord(R.Calls.back().BootPath));
  if (R.Entry) Out["module_entry"] = {{"status", scenario::StatusText(R.Entry->Status)}, {"ppis", PpiNames(R.Entry->Installed)}};
  for (const qemu::RefusedFile &F : R.NotDispatched) {
    Out["not_dispatched"].push_back({{"file", F.Name}, {"reason", F.Reason}});
  }
  if (R.KeyboardCommandByte) Out["keyboard_command_byte"] = *R.KeyboardCommandByte;
  return Out;
}

void PrintList(const std::string &Title, const std::vector<std::string> &Lines) {
  std::cout << Title << (Lines.empty() ? " none\n" : "\n");
  for (const std::string &L : Lines) std::cout << "  " << L << "\n";
}

void PrintReport(const qemu::BootReport &R, const std::string &Description) {
  if (!Description.empty()) std::cout << "Platform: " << Description << "\n";
  std::cout << "Machine: QEMU q35\n";
  for (const qemu::RefusedFile &F : R.NotDispatched) {
    std::cout << "Not dispatched: {" << F.Name << "}: " << F.Reason << "\n";
  }
  if (R.Entry) {
    std::cout << "ModuleEntry: " << scenario::StatusText(R.Entry->Status) << "\n";
  } else {
    std::cout << "ModuleEntry: not run (the Foundation did not dispatch the module)\n";
  }
  for (size_t I = 0; I < R.Calls.size(); I++) {
    const qemu::CallReport &C = R.Calls[I];
    if (R.Calls.size() > 1) std::cout << "\n== IsRecovery call " << I + 1 << " of " << R.Calls.size() << "\n";
    std::cout << "IsRecovery: " << scenario::StatusText(C.Status) << "\n";
    std::cout << "Boot path: " << C.BootPath << " (" << scenario::BootPathName(C.BootPath) << ")\n";
    const std::string Decided = Decider(C);
    std::cout << "Condition that answered TRUE: " << (Decided.empty() ? "none" : Decided) << "\n";
    std::vector<std::string> Ppis;
    for (const std::string &G : C.Installed) Ppis.push_back(PpiName(G));
    PrintList("PPIs installed by IsRecovery:", Ppis);
    std::vector<std::string> Codes;
    for (const qemu::StatusCode &S : C.StatusCodes) {
      const scenario::StatusCodeText T = scenario::DecodeStatusCode(S.Type, S.Value);
      Codes.push_back(T.Type + ": " + T.Class + ": " + T.Operation);
    }
    PrintList("Status codes reported:", Codes);
    PrintList("Messages:", C.Messages);
    std::cout << "PM timer ticks: " << C.Ticks << ", stack: " << C.StackBytes << " bytes\n";
  }
}

// Queues each call's keys while the machine stands before that call. A machine that
// ended first (the module never got so far) is told by its report, not here.
constexpr const char *BOARD_START_LINE = "EMU: start";

std::string ImagePath(const QemuCommandOptions &O) { return O.Image.empty() ? DefaultImage() : O.Image; }

// The image's code reports on its console; an image without that text is no board's.
bool HoldsBoardCode(const std::vector<uint8_t> &Image) {
  const std::string Text = BOARD_START_LINE;
  return std::search(Image.begin(), Image.end(), Text.begin(), Text.end()) != Image.end();
}

// The scenario's damage on a copy of the image; a patch of the ROM layout table is
// placed from the table the image holds. False when the image holds none.
bool ApplyPatches(std::vector<uint8_t> &Image, const std::vector<scenario::ImagePatch> &Patches) {
  std::optional<uint32_t> Table;
  for (const scenario::ImagePatch &P : Patches) {
    if (P.InLayoutTable && !Table) {
      const image_tools::Inspection I = image_tools::Inspect(Image);
      if (!I.Layout) return false;
      Table = I.Layout->TableOffset;
    }
    const size_t At = P.InLayoutTable ? *Table + P.Offset : P.Offset;
    for (size_t B = 0; B < P.Bytes.size() && At + B < Image.size(); B++) {
      Image[At + B] = P.Xor ? Image[At + B] ^ P.Bytes[B] : P.Bytes[B];
    }
  }
  return true;
}

bool TypeKeys(qemu::QemuMachine &Machine, const std::map<uint32_t, std::vector<qemu::KeyStroke>> &Keys) {
  for (const auto &[Call, Strokes] : Keys) {
    if (!Machine.WaitForLine("EMU: call " + std::to_string(Call) + " stops for the host") ||
        !Machine.TypeAtStop(Strokes)) {
      return false;
    }
  }
  return true;
}

int RunQemuCommand(const QemuCommandOptions &O) {
  const std::optional<ScenarioFile> File = LoadScenario(O.Path, {});
  if (!File) return EXIT_BAD_INPUT;
  scenario::EmulatedBoot Boot;
  try {
    Boot = scenario::EmulatedBootOf(File->Value);
  } catch (const scenario::ScenarioError &E) {
    std::cerr << "isr: " << O.Path << ": " << E.what() << "\n";
    return EXIT_BAD_INPUT;
  }
  for (const std::string &Note : Boot.Notes) std::cerr << "isr: note: " << Note << "\n";
  qemu::QemuOptions Options;
  Options.Image = ReadImage(O.Image.empty() ? DefaultImage() : O.Image);
  if (Options.Image.empty()) return EXIT_BAD_INPUT;
  if (!HoldsBoardCode(Options.Image)) {
    std::cerr << "isr: " << ImagePath(O) << " holds no emulated-board code (no \"" << BOARD_START_LINE
              << "\" report in it): boot the build's isr_emu.rom, or an image tools/emu_image built\n";
    return EXIT_BAD_INPUT;
  }
  if (!ApplyPatches(Options.Image, Boot.Patches)) {
    std::cerr << "isr: " << ImagePath(O) << ": no ROM layout file to damage in the image\n";
    return EXIT_BAD_INPUT;
  }
  Options.Files = Boot.Files;
  Options.MachineOptions = Boot.MachineOptions;
  Options.Monitor = !Boot.Keys.empty();
  qemu::QemuMachine Machine(Options);
  // A bound for a board that is there but does not run, not a measure: a loaded host
  // may take a while to start QEMU. An image without the board's code was named above.
  if (!Machine.WaitForLine(BOARD_START_LINE, 10s)) {
    Machine.Finish(0s);
    std::cerr << "isr: " << ImagePath(O) << ": the emulated board did not start (no \""
              << BOARD_START_LINE << "\" on its console)\n" << Machine.Diagnostics();
    return EXIT_BAD_INPUT;
  }
  // A machine left standing at a stop would never end: it gets seconds, not a minute.
  const bool Typed = TypeKeys(Machine, Boot.Keys);
  const int Status = Machine.Finish(Typed ? 60s : 10s);
  const qemu::BootReport Report = qemu::ParseBootReport(Machine.Output());
  for (const std::string &Warning : Report.Warnings) std::cerr << "isr: image: warning: " << Warning << "\n";
  if (Status == QEMU_IMAGE_FAILED) {
    std::cerr << "isr: image: failed: " << Report.Failure.value_or("(no reason given)") << "\n";
    return EXIT_BAD_INPUT;
  }
  if (Status != QEMU_REPORT_DONE || !Report.Done) {
    std::cerr << "isr: the emulated machine did not finish its report (QEMU status " << Status << ")\n"
              << Machine.Output();
    return EXIT_OTHER_ANSWER;
  }
  if (!O.CmosDump.empty() && !WriteCmosDump(Report, O.CmosDump)) return EXIT_BAD_INPUT;
  if (O.Json) {
    std::cout << ReportJson(Report, File->Value.Description).dump(2) << "\n";
  } else {
    PrintReport(Report, File->Value.Description);
  }
  if (!Report.Entry && !Report.NotDispatched.empty()) {
    // The boot finished without the module: no path, and not for want of time.
    std::cerr << "isr: no boot path: the Foundation did not dispatch the module ("
              << Report.NotDispatched.front().Reason << ")\n";
    return EXIT_OTHER_ANSWER;
  }
  std::optional<uint32_t> Path;
  if (!Report.Calls.empty()) Path = Report.Calls.back().BootPath;
  return ExitStatusOf(Path, *File, O.Expect);
}
}  // namespace

void AddQemuCommand(CLI::App &App, CommandRun &Run) {
  auto Options = std::make_shared<QemuCommandOptions>();
  CLI::App *Qemu = App.add_subcommand(
      "qemu", "boot a scenario on the emulated q35 machine (QEMU) and print what the image saw");
  Qemu->footer(
      "The scenario becomes the image's fw_cfg files (keys are queued on the machine's virtual clock); "
      "a field the emulated machine cannot express is refused by name. Exit status: 0 as expected, "
      "1 another path or QEMU did not finish, 2 bad input or a file the image refused.");
  Qemu->add_option("scenario", Options->Path, "scenario file (JSON, docs/scenario.md)")->required();
  Qemu->add_flag("--json", Options->Json, "print the report as one JSON document");
  AddExpectOption(*Qemu, Options->Expect);
  Qemu->add_option("--image", Options->Image, "the emulated machine's flash image (default: the build's)");
  Qemu->add_option("--cmos-dump", Options->CmosDump,
                   "write the upper CMOS bank after the boot to FILE (128 raw bytes, indexes 0x80 to 0xFF)");
  Qemu->callback([Options, &Run] { Run = [Options] { return RunQemuCommand(*Options); }; });
}

}  // namespace isr
