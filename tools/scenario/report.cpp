/*
 * Turns the raw result of a simulated boot into a BootReport, then renders that report as text or
 * as JSON. MakeReport does the deriving: it compares CMOS snapshots, filters the Foundation call
 * records, decodes status codes and builds the timelines, with MakeCallReport doing this for each
 * IsRecovery call. ReportText and ReportJson read nothing but the finished report, so a new fact
 * needs a field there and a line in both renderers.
 */
#include "tools/scenario/report.h"

#include <cstdio>
#include <iterator>
#include <sstream>

#include "format/format.h"
#include "recovery/is_recovery_ppi.h"
#include "tools/scenario/conditions.h"
#include "tools/scenario/report_names.h"
#include "tools/scenario/report_platform.h"
#include "tools/scenario/report_trace.h"
#include "tools/workbench/pi_compare.h"

namespace scenario {

namespace {
struct Named {
  uint32_t Value;
  const char *Name;
};
// Status code types, classes (bits 31-24), software subclasses (23-16) and the PEI
// module operations (15-0) of the PI status code definitions.
constexpr uint32_t TYPE_MASK = 0xFF;
// The masks keep the bits in place, without a shift, so the tables hold values at their full
// position: 0x03031004 splits into class 0x03000000, subclass 0x00030000 and operation 0x1004.
constexpr uint32_t CLASS_MASK = 0xFF000000;
constexpr uint32_t SUBCLASS_MASK = 0x00FF0000;
constexpr uint32_t OPERATION_MASK = 0x0000FFFF;
constexpr uint32_t EFI_SOFTWARE = 0x03000000;
constexpr uint32_t EFI_SOFTWARE_PEI_MODULE = 0x00030000;
constexpr Named TYPES[] = {{1, "progress"}, {2, "error"}, {3, "debug"}};
constexpr Named CLASSES[] = {{0x00000000, "computing unit"}, {0x01000000, "peripheral"},
                             {0x02000000, "I/O bus"}, {EFI_SOFTWARE, "software"}};
constexpr Named SOFTWARE_SUBCLASSES[] = {{0x00000000, "unspecified"}, {0x00010000, "SEC"},
                                         {0x00020000, "PEI Foundation"},
                                         {EFI_SOFTWARE_PEI_MODULE, "PEI module"},
                                         {0x00040000, "DXE Foundation"}};
constexpr Named PEI_MODULE_OPERATIONS[] = {{0x1000, "recovery begins"}, {0x1001, "capsule load"},
                                           {0x1002, "capsule start"}, {0x1003, "recovery, by the user"},
                                           {0x1004, "recovery, automatic"}};

// Value must already be masked to the bits the table uses. A value not listed comes back as hex
// without leading zeros, so class 0x05000000 reads "0x5000000".
template <size_t N>
std::string NameOf(const Named (&Table)[N], uint32_t Value) {
  for (const Named &E : Table) {
    if (E.Value == Value) return E.Name;
  }
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%X", Value);
  return Text;
}

std::vector<std::string> Lines(const std::vector<std::string> &Messages) {
  std::vector<std::string> Out;
  for (const std::string &M : Messages) Out.push_back(OneLine(M));
  return Out;
}

// Shows the net difference between two snapshots, in index order: a byte changed and then restored
// between them does not appear. The index is narrowed to 8 bits, which is exact for banks of up to
// 256 bytes.
std::vector<CmosChange> Changes(const CmosBank &Before, const CmosBank &After) {
  std::vector<CmosChange> Out;
  for (size_t I = 0; I < Before.size(); I++) {
    if (Before[I] != After[I]) Out.push_back({static_cast<uint8_t>(I), Before[I], After[I]});
  }
  return Out;
}

// One record can carry several GUIDs but has a single status, so a refused install of two PPIs
// gives two entries with the same refusal text. Refused installs stay in the list.
std::vector<std::string> PpisInstalled(const CallResult &C) {
  std::vector<std::string> Out;
  for (const FOUNDATION_CALL_RECORD &R : C.Records) {
    if (R.Service != FoundationInstallPpi) continue;
    for (UINT32 I = 0; I < R.GuidCount; I++) {
      Out.push_back(GuidName(R.Guids[I]) + (EFI_ERROR(R.Status) ? " (refused: " + StatusText(R.Status) + ")" : ""));
    }
  }
  return Out;
}

// A call that ended in an error still gets its conditions, PPIs, status codes, messages and CMOS
// changes, which show how far it came. Just the status and boot path depend on its having
// returned.
CallReport MakeCallReport(const CallResult &C) {
  CallReport R;
  if (!C.Error) R.BootPath = C.BootPath;
  R.Status = C.Error ? "did not return" : StatusText(C.Status);
  R.Error = C.Error;
  R.Conditions = ConditionsAnswered(C);
  R.Ppis = PpisInstalled(C);
  for (const FOUNDATION_CALL_RECORD &Rec : C.Records) {
    if (Rec.Service == FoundationReportStatusCode) R.StatusCodes.push_back(DecodeStatusCode(Rec.Type, Rec.Value));
  }
  R.Messages = Lines(C.Messages);
  R.Cmos = Changes(C.CmosBefore, C.CmosAfter);
  R.Traced = C.Traced;
  // Traced is kept beside the trace so that the renderers can tell a timeline not asked for from
  // an empty one.
  if (C.Traced) {
    R.Trace = TraceOf(C);
    R.TraceDropped = C.EventsDropped;
  }
  return R;
}

// An empty list still prints its title, with "none" on the same line, so that nothing found
// differs from a section left out.
void PrintList(std::ostream &Out, const std::string &Title, const std::vector<std::string> &Lines) {
  Out << Title << (Lines.empty() ? " none\n" : "\n");
  for (const std::string &Line : Lines) Out << "  " << Line << "\n";
}

std::string CmosText(const CmosChange &C) {
  char Line[48];
  snprintf(Line, sizeof(Line), "0x%02X: 0x%02X -> 0x%02X", C.Index, C.Before, C.After);
  return Line;
}

void PrintTrace(std::ostream &Out, const std::string &Title, const std::vector<TraceRecord> &Trace, uint64_t Dropped) {
  std::vector<std::string> Lines = TraceText(Trace);
  // The note goes last because the events lost are the latest ones. It also keeps a timeline with
  // drops but no records from printing as "none".
  if (Dropped != 0) Lines.push_back(std::to_string(Dropped) + " later events not kept: the timeline was full");
  PrintList(Out, Title, Lines);
}

void PrintCall(std::ostream &Out, const CallReport &C) {
  Out << "IsRecovery: " << C.Status << "\n";
  if (C.Error) Out << "Error: " << *C.Error << "\n";
  if (C.BootPath) Out << "Boot path: " << *C.BootPath << " (" << BootPathName(*C.BootPath) << ")\n";
  std::vector<std::string> Conditions;
  for (const ConditionAnswer &A : C.Conditions) {
    char Line[64];
    // Answer is an optional bool: the first test asks whether there is an answer, the second what
    // it is. The padding makes the evidence start after 30 characters for names of up to 23.
    snprintf(Line, sizeof(Line), "%-23s %-5s ", A.Name.c_str(),
             !A.Answer ? "?" : *A.Answer ? "TRUE" : "FALSE");
    // Evidence is appended outside the fixed buffer, so its length is not limited. Without
    // evidence the column padding would be left at the end of the line, so it is trimmed.
    std::string Text = Line + A.Evidence;
    while (!Text.empty() && Text.back() == ' ') Text.pop_back();
    Conditions.push_back(Text);
  }
  PrintList(Out, "Conditions that answered, in order:", Conditions);
  PrintList(Out, "PPIs installed by IsRecovery:", C.Ppis);
  std::vector<std::string> Codes;
  for (const StatusCodeText &S : C.StatusCodes) {
    char Value[32];
    snprintf(Value, sizeof(Value), " (type 0x%X, value 0x%08X)", S.TypeValue, S.Value);
    Codes.push_back(S.Type + ": " + S.Class + ": " + S.Operation + Value);
  }
  PrintList(Out, "Status codes reported:", Codes);
  PrintList(Out, "Messages:", C.Messages);
  std::vector<std::string> Cmos;
  for (const CmosChange &Change : C.Cmos) Cmos.push_back(CmosText(Change));
  PrintList(Out, "CMOS boot record bytes changed:", Cmos);
  if (C.Traced) PrintTrace(Out, "Trace (time from the start of the call):", C.Trace, C.TraceDropped);
}

nlohmann::json CmosJson(const std::vector<CmosChange> &Changes) {
  // A default json value is null, so starting from an array makes no changes come out as []
  // instead.
  nlohmann::json Out = nlohmann::json::array();
  for (const CmosChange &C : Changes) Out.push_back({{"index", C.Index}, {"before", C.Before}, {"after", C.After}});
  return Out;
}
}  // namespace

// Empty in two cases: no call was made, or the last call did not return. An earlier call's path is
// not used in its place.
std::optional<uint32_t> BootReport::BootPath() const {
  if (Calls.empty()) return std::nullopt;
  return Calls.back().BootPath;
}

BootReport MakeReport(const Scenario &S, const BootResult &B, const std::vector<std::string> &Settings) {
  BootReport R;
  R.Description = S.Description;
  R.Settings = Settings;
  R.Platform = PlatformSummary(S);
  R.EntryStatus = B.EntryError ? "did not return" : StatusText(B.EntryStatus);
  R.EntryError = B.EntryError;
  R.PpiLocated = B.PpiLocated;
  R.EntryMessages = Lines(B.EntryLines);
  for (const std::string &M : Lines(B.EntryMessages)) R.EntryMessages.push_back(M);
  // Ends at the snapshot taken after the entry, so changes made by the IsRecovery calls show up in
  // their own reports instead.
  R.EntryCmos = Changes(B.CmosBefore, B.CmosAfterEntry);
  R.Traced = B.Traced;
  if (B.Traced) {
    // The entry's timeline reads like a call's, its messages the lines' and the entry's.
    CallResult Entry;
    // This CallResult serves just as input for TraceOf. Its status, boot path and CMOS snapshots
    // are not filled in, so it must not be passed to MakeCallReport.
    Entry.Events = B.EntryEvents;
    Entry.Records = B.EntryRecords;
    Entry.Messages = B.EntryLines;
    Entry.Messages.insert(Entry.Messages.end(), B.EntryMessages.begin(), B.EntryMessages.end());
    Entry.Names = B.Names;
    R.EntryTrace = TraceOf(Entry);
    R.EntryTraceDropped = B.EntryEventsDropped;
  }
  // The order of the calls must be kept, as BootPath() takes the last one.
  for (const CallResult &C : B.Calls) R.Calls.push_back(MakeCallReport(C));
  return R;
}

std::string ReportText(const BootReport &R) {
  std::ostringstream Out;
  // Without settings the description alone stands for the platform, and the summary is left out of
  // the text. The JSON carries both in either case.
  if (R.Settings.empty()) {
    if (!R.Description.empty()) Out << "Platform: " << R.Description << "\n";
  } else {
    // The file's description was written before the changes: the facts come first.
    std::string Changes;
    for (const std::string &S : R.Settings) Changes += (Changes.empty() ? "" : ", ") + S;
    Out << "Platform after --set " << Changes << ": " << R.Platform << "\n";
    if (!R.Description.empty()) Out << "File's description, before --set: " << R.Description << "\n";
  }
  Out << "ModuleEntry: " << R.EntryStatus << "\n";
  if (R.EntryError) Out << "Error: " << *R.EntryError << "\n";
  PrintList(Out, "Messages before IsRecovery:", R.EntryMessages);
  // Left out when nothing changed, unlike the same section of a call, which then prints "none".
  if (!R.EntryCmos.empty()) {
    std::vector<std::string> Cmos;
    for (const CmosChange &C : R.EntryCmos) Cmos.push_back(CmosText(C));
    PrintList(Out, "CMOS boot record bytes changed:", Cmos);
  }
  if (R.Traced) {
    PrintTrace(Out, "Entry trace (the entry lines, then ModuleEntry; time from the start of the boot):", R.EntryTrace,
               R.EntryTraceDropped);
  }
  // After an entry error this line is held back, since the error above already tells why no call
  // followed.
  if (!R.EntryError && !R.PpiLocated) Out << "IsRecovery PPI: not found, IsRecovery not called\n";
  for (size_t I = 0; I < R.Calls.size(); I++) {
    if (R.Calls.size() > 1) Out << "\n== IsRecovery call " << I + 1 << " of " << R.Calls.size() << "\n";
    PrintCall(Out, R.Calls[I]);
  }
  return Out.str();
}

// Two conventions for absent facts: a boot path or answer that is not known is null, while
// "error", "trace" and "trace_dropped" are keys that exist just when they apply.
nlohmann::json ReportJson(const BootReport &R) {
  using nlohmann::json;
  json Calls = json::array();
  for (const CallReport &C : R.Calls) {
    json Conditions = json::array();
    for (const ConditionAnswer &A : C.Conditions) {
      // Both arms are wrapped in json because bool and nullptr have no common type for the
      // conditional.
      Conditions.push_back({{"name", A.Name}, {"list", A.List}, {"position", A.Position},
                            {"answer", A.Answer ? json(*A.Answer) : json(nullptr)}, {"evidence", A.Evidence}});
    }
    json Codes = json::array();
    for (const StatusCodeText &S : C.StatusCodes) {
      Codes.push_back({{"type", S.Type}, {"class", S.Class}, {"operation", S.Operation},
                       {"type_value", S.TypeValue}, {"value", S.Value}});
    }
    json Call = {{"status", C.Status},
                 {"boot_path", C.BootPath ? json(BootPathWord(*C.BootPath)) : json(nullptr)},
                 {"conditions", Conditions},
                 {"ppis", C.Ppis},
                 {"status_codes", Codes},
                 {"messages", C.Messages},
                 {"cmos_changed", CmosJson(C.Cmos)}};
    if (C.Error) Call["error"] = *C.Error;
    if (C.Traced) {
      Call["trace"] = TraceJson(C.Trace);
      if (C.TraceDropped != 0) Call["trace_dropped"] = C.TraceDropped;
    }
    Calls.push_back(Call);
  }
  json Out = {{"description", R.Description},
              {"settings", R.Settings},
              {"platform", R.Platform},
              {"module_entry", {{"status", R.EntryStatus}, {"messages", R.EntryMessages},
                                {"cmos_changed", CmosJson(R.EntryCmos)}}},
              {"ppi_located", R.PpiLocated},
              {"boot_path", R.BootPath() ? json(BootPathWord(*R.BootPath())) : json(nullptr)},
              {"calls", Calls}};
  if (R.EntryError) Out["module_entry"]["error"] = *R.EntryError;
  if (R.Traced) {
    Out["module_entry"]["trace"] = TraceJson(R.EntryTrace);
    if (R.EntryTraceDropped != 0) Out["module_entry"]["trace_dropped"] = R.EntryTraceDropped;
  }
  return Out;
}

// Type 0x1 with value 0x03031004 gives "progress", "software / PEI module" and "recovery,
// automatic". The unmasked numbers are kept too, so bits that get no name, such as the subclass of
// a peripheral code, are not lost.
StatusCodeText DecodeStatusCode(uint32_t Type, uint32_t Value) {
  StatusCodeText Out{NameOf(TYPES, Type & TYPE_MASK), NameOf(CLASSES, Value & CLASS_MASK), "", Type, Value};
  char Operation[16];
  snprintf(Operation, sizeof(Operation), "0x%04X", Value & OPERATION_MASK);
  Out.Operation = Operation;
  // The subclass and operation tables hold software numbers, so other classes keep the plain hex
  // operation.
  if ((Value & CLASS_MASK) == EFI_SOFTWARE) {
    Out.Class += " / " + NameOf(SOFTWARE_SUBCLASSES, Value & SUBCLASS_MASK);
    if ((Value & SUBCLASS_MASK) == EFI_SOFTWARE_PEI_MODULE) {
      // NameOf is not used here because its fallback would replace the four-digit form: 0x0007
      // would become "0x7".
      for (const Named &Op : PEI_MODULE_OPERATIONS) {
        if (Op.Value == (Value & OPERATION_MASK)) Out.Operation = Op.Name;
      }
    }
  }
  return Out;
}

std::string BootPathName(uint32_t BootPath) {
  switch (BootPath) {
    case BOOT_PATH_NORMAL: return "normal boot";
    case BOOT_PATH_RECOVERY: return "recovery";
    case BOOT_PATH_FLASH_UPDATE: return "flash update";
  }
  // PrintCall prints the number beside this name, so an unlisted path can still be told apart.
  return "unknown";
}

}  // namespace scenario
