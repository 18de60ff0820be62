/*
 * Builds one line from a scenario by letting a helper per subject write its part and joining the
 * parts with "; ". PlatformSummary reads the scenario's base fields in a fixed order; optional or
 * unusual facts add words, while a running timer or a fault-free SPI controller goes unmentioned.
 * For the calls it gives a count and not what each one changes.
 */
#include "tools/scenario/report_platform.h"

#include "tools/scenario/report_names.h"

namespace scenario {

namespace {
void AppendPart(std::string &Out, const std::string &Part) { Out += (Out.empty() ? "" : "; ") + Part; }

std::string VariablesText(const std::vector<Variable> &Variables) {
  if (Variables.empty()) return "no variables";
  std::string Out = "variables";
  for (size_t I = 0; I < Variables.size(); I++) {
    Out += (I == 0 ? " " : ", ") + Variables[I].Name + " (" + std::to_string(Variables[I].Data.size()) + " bytes)";
  }
  return Out;
}

// A default Pch gives "PCH series 0, configuration table key 0xFFFF policy 0x0000". Tables keep
// their list order, hence "then key" for the later ones.
std::string PchText(const Pch &P) {
  std::string Out = P.Series < 0 ? "PCH of an unrecognised series" : "PCH series " + std::to_string(P.Series);
  if (P.SecondBus) Out += ", second bus byte " + Hex(*P.SecondBus, 2);
  if (P.P2sbHidden) Out += ", P2SB hidden";
  if (P.Location) Out += ", location HOB " + std::to_string(P.Location->Segment) + ":" + Hex(P.Location->Bus, 2);
  if (P.ConfigTables.empty()) return Out + ", no configuration table";
  for (size_t I = 0; I < P.ConfigTables.size(); I++) {
    Out += (I == 0 ? ", configuration table key " : ", then key ") + Hex(P.ConfigTables[I].Key, 4) + " policy " +
           Hex(P.ConfigTables[I].Policy, 4);
  }
  return Out;
}

std::string TopSwapText(const TopSwap &T) {
  // Bus80 is tested for presence, not for its value: a register holding 0 prints 0x00, a missing
  // function "absent".
  return "top-swap bytes 00:1f.0 " + Hex(T.Bus0, 2) + ", 80:1f.5 " + (T.Bus80 ? Hex(*T.Bus80, 2) : "absent");
}

std::string KeyboardText(const std::optional<Keyboard> &K) {
  if (!K) return "no 8042";
  std::string Out = "8042 with " + std::to_string(K->Keys.size()) + " key event" + (K->Keys.size() == 1 ? "" : "s");
  if (K->InputStuckAfter) Out += ", input stuck after " + std::to_string(*K->InputStuckAfter) + " bytes";
  return Out;
}

std::string FlashText(const Scenario &S) {
  std::string Out = S.FlashPart.RomFile ? "flash " + *S.FlashPart.RomFile : "platform flash image";
  if (!S.FlashPart.Damages.empty()) Out += " with " + std::to_string(S.FlashPart.Damages.size()) + " damage(s)";
  if (S.SpiPart.Fault == sim::SpiFault::CycleError) Out += ", SPI cycles end in error";
  if (S.SpiPart.Fault == sim::SpiFault::NeverCompletes) Out += ", SPI cycles never complete";
  // Without the PCD PPI a configured FV_NETWORK value is left out, since that PPI is what would
  // serve it.
  if (!S.PcdPpi) Out += ", no PCD PPI";
  else if (S.FvNetworkPcd) Out += ", FV_NETWORK PCD " + Hex(*S.FvNetworkPcd, 8);
  return Out;
}
}  // namespace

std::string PlatformSummary(const Scenario &S) {
  std::string Out;
  // Configured variables go unlisted when the PPI that would serve them is not installed.
  AppendPart(Out, S.FoundationPart.VariablePpi ? VariablesText(S.Variables) : "no read-only variable PPI");
  AppendPart(Out, PchText(S.PchPart));
  AppendPart(Out, TopSwapText(S.TopSwapBytes));
  AppendPart(Out, KeyboardText(S.KeyboardPart));
  if (S.Timer.Stopped) AppendPart(Out, "PM timer stopped");
  AppendPart(Out, FlashText(S));
  if (!S.FoundationPart.Faults.empty()) AppendPart(Out, std::to_string(S.FoundationPart.Faults.size()) + " Foundation fault(s)");
  if (S.Calls.size() > 1) AppendPart(Out, std::to_string(S.Calls.size()) + " calls");
  return Out;
}

}  // namespace scenario
