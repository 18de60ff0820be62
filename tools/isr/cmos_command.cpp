// `isr cmos decode DUMP [--image ROM]`: the boot records DebugLog keeps in the upper
// CMOS bank, decoded, and with an image the file behind each record named.
#include <iostream>

#include "tools/image_tools/cmos_decode.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/pi_text.h"
#include "tools/isr/image_commands.h"

namespace isr {

namespace {

using image_tools::Hex;
using nlohmann::json;

// Hex puts a two-character prefix first, which substr(2) drops. The space goes before all bytes
// but the first, so 0x12 and 0x05 give "12 05", and a count of zero gives an empty string.
std::string HexBytes(const uint8_t *Bytes, size_t Count) {
  std::string Text;
  for (size_t I = 0; I < Count; I++) Text += (I ? " " : "") + Hex(Bytes[I], 2).substr(2);
  return Text;
}

// Month 3, day 7, hour 9 and minute 5 give "03-07 09:05" and the legend. That is 35 characters
// with two-digit fields, and snprintf cuts whatever goes past the 39 the buffer can hold.
std::string TimeText(const image_tools::RecordTime &T) {
  char Text[40];
  std::snprintf(Text, sizeof(Text), "%02u-%02u %02u:%02u (month-day hour:minute)", T.Month, T.Day, T.Hour, T.Minute);
  std::string Out = Text;
  // A field with bad digits is still printed above as a number; the note added here tells the
  // reader not to rely on it.
  for (const std::string &Field : T.NotBcd) Out += ", " + Field + " out of range: its RTC digits were not BCD";
  return Out;
}

// Prints or converts records, naming files when an image was given. VolumeNames must be taken from
// the same Image, since both go into the digest lookup together.
struct Decoder {
  std::optional<image_tools::Inspection> Image;
  std::vector<std::string> VolumeNames;

  // Several files can come back for one digest, and the callers list them all. Without an image
  // the result is empty.
  std::vector<image_tools::NamedFile> Files(const image_tools::DecodedRecord &R) const {
    if (!Image) return {};
    return image_tools::FilesWithDigest(*Image, R.Digest, VolumeNames);
  }

  void Print(const std::string &Title, const std::string &Entry, const image_tools::DecodedRecord &R) const {
    std::cout << Title << ": digest " << HexBytes(R.Digest.data(), R.Digest.size()) << ", sixth byte "
              << Hex(R.SixthByte, 2) << ", time " << HexBytes(R.TimeBytes.data(), R.TimeBytes.size()) << " = "
              << TimeText(R.Time) << (R.Missing ? " (bytes missing from the dump read as 00)" : "") << "\n";
    // Stopping here keeps "no image given" apart from "no file matches": the message below appears
    // only after an image was searched.
    if (!Image) return;
    const auto Named = Files(R);
    if (Named.empty()) std::cout << "  " << Entry << ": no file of the image has this digest\n";
    for (const auto &N : Named) {
      std::cout << "  " << Entry << ": {" << image_tools::GuidText(N.Name) << "} (" << N.Where << ")\n";
    }
  }

  // Digest and time bytes are written as JSON numbers, not as the hex text Print uses.
  json Json(const image_tools::DecodedRecord &R) const {
    json J = {{"slot", R.Slot},
              {"digest", R.Digest},
              {"sixth_byte", R.SixthByte},
              {"time_bytes", R.TimeBytes},
              {"time", {{"month", R.Time.Month}, {"day", R.Time.Day}, {"hour", R.Time.Hour}, {"minute", R.Time.Minute}}},
              {"not_bcd", R.Time.NotBcd},
              {"missing", R.Missing}};
    // The "files" key is absent without an image and an empty array when the image has no match,
    // so a reader of the JSON can tell the two apart.
    if (Image) {
      J["files"] = json::array();
      for (const auto &N : Files(R)) J["files"].push_back({{"name", image_tools::GuidText(N.Name)}, {"where", N.Where}});
    }
    return J;
  }
};

std::string OptionalHex(const std::optional<uint8_t> &B) { return B ? Hex(*B, 2) : "not in the dump"; }

}  // namespace

void AddCmosCommand(CLI::App &App, CommandRun &Run) {
  struct Flags {
    std::string Dump;
    std::string Image;
    bool Json = false;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *Cmos = App.add_subcommand("cmos", "read the CMOS boot records");
  // One subcommand is demanded, so a plain "isr cmos" is a usage error rather than a silent
  // success.
  Cmos->require_subcommand(1);
  CLI::App *C = Cmos->add_subcommand("decode", "decode the boot records of an upper CMOS bank dump");
  C->add_option("DUMP", F->Dump,
                "raw bytes (128 of the upper bank or 256 of both), hex text, or the emulated image's "
                "\"EMU: cmos\" lines")
      ->required();
  C->add_option("--image", F->Image, "flash image whose FFS files the records are matched against");
  C->add_flag("--json", F->Json, "print JSON");
  C->callback([F, &Run] {
    Run = [F] {
      // An InputError thrown while reading the dump or the image becomes a message and
      // EXIT_BAD_INPUT here. Both are read before anything is printed, so such an error leaves no
      // partial report.
      return Guarded("cmos decode", [F] {
        const image_tools::CmosBank Bank = image_tools::ReadCmosDump(ReadInputFile(F->Dump));
        const image_tools::BootRecords R = image_tools::DecodeBootRecords(Bank);
        Decoder D;
        if (!F->Image.empty()) {
          D.Image = image_tools::Inspect(ReadInputFile(F->Image));
          D.VolumeNames = D.Image->VolumeNames();
        }
        if (F->Json) {
          // A byte the dump does not hold becomes null, which keeps it distinct from a byte that
          // is present and zero.
          json J = {{"valid", R.Valid ? json(*R.Valid) : json(nullptr)},
                    {"history_count", R.HistoryCount ? json(*R.HistoryCount) : json(nullptr)},
                    {"current", D.Json(R.Current)},
                    {"history", json::array()}};
          for (const auto &H : R.History) J["history"].push_back(D.Json(H));
          std::cout << J.dump(2) << "\n";
          return EXIT_AS_EXPECTED;
        }
        // The remarks in brackets test that the byte is present before looking at its value, so a
        // missing byte prints just "not in the dump".
        std::cout << "valid flag: " << OptionalHex(R.Valid)
                  << (R.Valid && *R.Valid == 0 ? " (the store is not set up)" : "") << "\n"
                  << "history count: " << OptionalHex(R.HistoryCount)
                  << (R.HistoryCount && *R.HistoryCount > 3 ? " (above 3: taken as a full history)" : "") << "\n";
        D.Print("current record", "last entry", R.Current);
        for (size_t H = 0; H < R.History.size(); H++) {
          // The title counts from 1 while the vector counts from 0: index 0 prints as "history
          // slot 1 (oldest)".
          D.Print("history slot " + std::to_string(H + 1) + (H == 0 ? " (oldest)" : ""), "entry", R.History[H]);
        }
        return EXIT_AS_EXPECTED;
      });
    };
  });
}

}  // namespace isr
