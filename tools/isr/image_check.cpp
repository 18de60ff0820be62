// `isr image check` and `isr image sweep`: the module's volume check on a flash image,
// and the same check on copies damaged one part at a time. Exit status of check: 0 for
// "no recovery", 1 for "recovery", 2 for an input it cannot use. With --strict, both
// exit 1 also when damage the image's layout could have had caught goes unnoticed
// (image_tools::Unnoticed).
#include <unistd.h>

#include <iostream>

#include "tools/image_tools/image_error.h"
#include "tools/image_tools/sweep.h"
#include "tools/isr/image_commands.h"

namespace isr {

namespace {

using image_tools::Hex;
using nlohmann::json;

// Where a read went, said in the image's terms: which volume's signature it was.
std::string ReadTarget(const image_tools::Inspection &I, const image_tools::SignatureRead &R) {
  const uint32_t Signature = 40;
  std::optional<uint32_t> Offset = R.Spi ? std::optional<uint32_t>(R.Address) : I.OffsetOf(R.Address);
  if (Offset && *Offset >= I.Size) Offset.reset();
  if (!Offset) return "outside the image";
  for (const auto &V : I.Volumes) {
    if (V.Offset + Signature == *Offset) return "the signature of the volume at " + Hex(I.AddressOf(V.Offset), 8);
  }
  std::string Region;
  for (const auto &R : I.Descriptor ? I.Descriptor->Regions : std::vector<image_tools::FlashRegion>{}) {
    if (R.Base <= *Offset && *Offset <= R.Limit) Region = " in the " + R.Name + " region";
  }
  return "image offset " + Hex(*Offset) + Region + ", where no volume's signature lies";
}

// A message without its line end (the format engine ends lines with CR LF).
std::string Trimmed(std::string M) {
  while (!M.empty() && (M.back() == '\n' || M.back() == '\r')) M.pop_back();
  return M;
}

std::string Verdict(bool Recovery) { return Recovery ? "recovery" : "no recovery"; }

// The tests go in the order the check proceeds: a list that was not sought cannot have been built,
// and the record count means something only once it was built. The count covers marked and
// unmarked areas.
std::string ListState(const image_tools::CheckResult &R) {
  if (!R.ListSought) return "not reached";
  if (!R.ListBuilt) return "not built: nothing marked was checked";
  return "built, " + std::to_string(R.Areas.size()) + " records";
}

json ReadJson(const image_tools::Inspection &I, const image_tools::SignatureRead &R) {
  return {{"how", R.Spi ? "spi" : "in place"}, {"address", R.Address}, {"value", R.Value},
          {"valid", R.Valid()}, {"target", ReadTarget(I, R)}};
}

// Holds the same facts as PrintCheck. SweepJson also starts its rows from this object, so a key
// added here appears in the sweep output too.
json CheckJson(const image_tools::Inspection &I, const image_tools::CheckResult &R) {
  json J = {{"verdict", Verdict(R.Recovery)}, {"reads", json::array()}, {"messages", R.Messages},
            {"list_sought", R.ListSought}, {"list_built", R.ListBuilt}, {"list_records", R.Areas.size()}};
  for (const auto &Read : R.Reads) J["reads"].push_back(ReadJson(I, Read));
  return J;
}

void PrintCheck(const image_tools::Inspection &I, const image_tools::CheckResult &R) {
  for (const auto &Read : R.Reads) {
    // The flash offset is printed only for in-place reads, because for an SPI read the address
    // just printed is that offset.
    const auto Flash = I.OffsetOf(Read.Address);
    std::cout << "read " << (Read.Spi ? "through SPI at flash " : "in place at ") << Hex(Read.Address, 8)
              << (!Read.Spi && Flash ? " = flash " + Hex(*Flash, 8) : "") << " (" << ReadTarget(I, Read) << "): " << Hex(Read.Value, 8) << (Read.Valid() ? " \"_FVH\"" : " not \"_FVH\"")
              << "\n";
  }
  std::cout << "ROM area list: " << ListState(R) << "\n";
  for (const auto &M : R.Messages) std::cout << "message: " << Trimmed(M) << "\n";
  std::cout << "verdict: " << Verdict(R.Recovery) << "\n";
}

// Marked or unmarked is said for areas alone; for the other kinds Marked just holds false and
// tells nothing.
std::string Subject(const image_tools::SweepTarget &T) {
  std::string Text = T.Label + " " + Hex(T.Address, 8);
  if (T.Kind == image_tools::TargetKind::Area) Text += T.Marked ? " marked" : " unmarked";
  return Text;
}

void PrintSweep(const image_tools::Inspection &I, const image_tools::SweepResult &S) {
  std::cout << "undamaged: " << Verdict(S.Undamaged.Recovery) << ", ROM area list " << ListState(S.Undamaged) << "\n";
  for (const auto &T : S.Skipped) std::cout << Subject(T) << ": outside the image, not swept\n";
  // The widths here must match those of the row format below, or the columns no longer line up. A
  // longer text pushes the rest of its row to the right and is not cut.
  std::printf("%-38s %-20s %-12s %s\n", "damaged", "how", "verdict", "ROM area list / message");
  for (const auto &Row : S.Rows) {
    std::string Why = ListState(Row.Result);
    // Only the last message fits the one-line row; the JSON form carries them all.
    if (!Row.Result.Messages.empty()) Why += "; " + Trimmed(Row.Result.Messages.back());
    std::printf("%-38s %-20s %-12s %s\n", Subject(Row.Target).c_str(), image_tools::DamageName(Row.What).c_str(),
                Verdict(Row.Result.Recovery).c_str(), Why.c_str());
  }
  // The table goes through stdio and the lines around it through cout. Flushing here puts the rows
  // out before the closing note.
  std::fflush(stdout);
  if (const auto Boot = I.BootVolume()) {
    std::cout << "(the boot volume at " << Hex(I.AddressOf(I.Volumes[*Boot].Offset), 8)
              << ": a PEI Foundation that dispatches modules from it finds none once its header is damaged)\n";
  }
}

json UnnoticedJson(const std::vector<const image_tools::SweepRow *> &Rows) {
  json J = json::array();
  for (const image_tools::SweepRow *Row : Rows) {
    J.push_back({{"target", Row->Target.Label}, {"address", Row->Target.Address},
                 {"damage", image_tools::DamageName(Row->What)}, {"offset", Row->Offset},
                 {"list", ListState(Row->Result)}});
  }
  return J;
}

void PrintUnnoticed(const std::vector<const image_tools::SweepRow *> &Rows) {
  if (Rows.empty()) {
    std::cout << "strict: damage to FV_NETWORK, to every marked area and to the boot volume is caught\n";
    return;
  }
  std::cout << "strict: " << Rows.size() << " damaged copies the module lets pass:\n";
  for (const image_tools::SweepRow *Row : Rows) {
    std::cout << "  unnoticed: " << Subject(Row->Target) << ", " << image_tools::DamageName(Row->What)
              << " at image offset " << Hex(Row->Offset) << ": no recovery, ROM area list " << ListState(Row->Result)
              << "\n";
  }
}

json SweepJson(const image_tools::Inspection &I, const image_tools::SweepResult &S) {
  json J = {{"undamaged", CheckJson(I, S.Undamaged)}, {"skipped", json::array()}, {"rows", json::array()}};
  for (const auto &T : S.Skipped) J["skipped"].push_back(Subject(T));
  for (const auto &Row : S.Rows) {
    json RJ = CheckJson(I, Row.Result);
    RJ["target"] = Row.Target.Label;
    RJ["address"] = Row.Target.Address;
    RJ["marked"] = Row.Target.Marked;
    RJ["boot_volume"] = Row.Target.Boot;
    RJ["damage"] = image_tools::DamageName(Row.What);
    RJ["offset"] = Row.Offset;
    RJ["length"] = Row.Length;
    J["rows"].push_back(RJ);
  }
  return J;
}

}  // namespace

void AddImageCheck(CLI::App &Image, CommandRun &Run) {
  auto F = std::make_shared<CheckFlags>();
  CLI::App *C = Image.add_subcommand("check", "run the module's volume check on a flash image");
  AddCheckFlags(*C, *F);
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("image check", [F] {
        const auto Bytes = ReadInputFile(F->Rom);
        const image_tools::CheckResult R = image_tools::RunCheck(Bytes, CheckOptionsOf(*F));
        const image_tools::Inspection I = image_tools::Inspect(Bytes);
        std::optional<image_tools::SweepResult> S;
        if (F->Strict) S = image_tools::Sweep(Bytes, CheckOptionsOf(*F));
        const auto Missed = S ? image_tools::Unnoticed(*S) : std::vector<const image_tools::SweepRow *>{};
        if (F->Json) {
          json J = CheckJson(I, R);
          if (S) J["strict"] = {{"unnoticed", UnnoticedJson(Missed)}};
          std::cout << J.dump(2) << "\n";
        } else {
          PrintCheck(I, R);
          if (S) PrintUnnoticed(Missed);
        }
        return R.Recovery || !Missed.empty() ? EXIT_OTHER_ANSWER : EXIT_AS_EXPECTED;
      });
    };
  });
}

void AddImageSweep(CLI::App &Image, CommandRun &Run) {
  auto F = std::make_shared<CheckFlags>();
  CLI::App *C = Image.add_subcommand("sweep", "damage each volume and area in turn and run the check on each copy");
  AddCheckFlags(*C, *F);
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("image sweep", [F] {
        const auto Bytes = ReadInputFile(F->Rom);
        std::function<void(size_t, size_t)> Progress;
        if (isatty(STDERR_FILENO)) {
          Progress = [](size_t Done, size_t Total) {
            std::cerr << "\rchecked " << Done << " of " << Total << " damaged copies" << (Done == Total ? "\n" : "")
                      << std::flush;
          };
        }
        const image_tools::SweepResult S = image_tools::Sweep(Bytes, CheckOptionsOf(*F), Progress);
        const auto Missed = image_tools::Unnoticed(S);
        if (F->Json) {
          json J = SweepJson(image_tools::Inspect(Bytes), S);
          if (F->Strict) J["strict"] = {{"unnoticed", UnnoticedJson(Missed)}};
          std::cout << J.dump(2) << "\n";
        } else {
          PrintSweep(image_tools::Inspect(Bytes), S);
          if (F->Strict) PrintUnnoticed(Missed);
        }
        return F->Strict && !Missed.empty() ? EXIT_OTHER_ANSWER : EXIT_AS_EXPECTED;
      });
    };
  });
}

}  // namespace isr
