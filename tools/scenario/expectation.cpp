/*
 * Compares the report of a boot with its scenario. UnmetExpectations pairs calls and reports by
 * index and hands each pair to Unmet, which words the first mismatch it finds; DecidingCondition
 * supplies the condition it compares. ListedConditions stands apart and reads the module's own
 * null-terminated lists.
 */
#include "tools/scenario/expectation.h"

#include <algorithm>

#include "recovery/is_recovery.h"
#include "tools/scenario/conditions.h"

namespace scenario {

namespace {
std::string CallName(size_t Index, size_t Count) {
  return Count == 1 ? "" : "call " + std::to_string(Index + 1) + " of " + std::to_string(Count) + ": ";
}

std::optional<std::string> Unmet(const Expectation &E, const CallReport *C) {
  const std::string Wanted = E.Path ? BootPathWord(*E.Path) : "a boot path";
  if (C == nullptr) return "not run, expected " + Wanted;
  if (!C->BootPath) return "did not finish, expected " + Wanted;
  if (E.Path && *C->BootPath != *E.Path) {
    return "boot path " + BootPathWord(*C->BootPath) + ", expected " + Wanted;
  }
  // Reached only when the path is met or none was asked, so a wrong path is reported without a
  // second complaint about its condition.
  const std::optional<std::string> Decider = DecidingCondition(*C);
  if (E.Condition && Decider != E.Condition) {
    return "decided by " + Decider.value_or("no condition") + ", expected " + *E.Condition;
  }
  return std::nullopt;
}
}  // namespace

std::vector<std::string> ListedConditions() {
  std::vector<std::string> Names;
  for (const CONDITION_CHECK *List : {RecoveryCheckList, FlashUpdateCheckList}) {
    for (; *List != nullptr; List++) {
      const std::string Name = ConditionName(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*List)));
      if (std::find(Names.begin(), Names.end(), Name) == Names.end()) Names.push_back(Name);
    }
  }
  return Names;
}

std::optional<std::string> DecidingCondition(const CallReport &C) {
  for (const ConditionAnswer &A : C.Conditions) {
    if (A.Answer == true) return A.Name;
  }
  return std::nullopt;
}

std::vector<std::string> UnmetExpectations(const Scenario &S, const BootReport &R,
                                           std::optional<uint32_t> LastPath) {
  std::vector<std::string> Out;
  const size_t Count = S.Calls.size();
  for (size_t I = 0; I < Count; I++) {
    Expectation E = S.Calls[I].Expect;
    const bool Last = I + 1 == Count;
    // The scenario's condition belongs to its own path, so a different LastPath drops it; an equal
    // one leaves the condition in force.
    if (Last && LastPath && LastPath != E.Path) E = {LastPath, std::nullopt};
    if (!E.Path && !Last) continue;  // nothing asked of this call
    // A report with fewer calls than the scenario gives null here, which Unmet words as "not run".
    const CallReport *C = I < R.Calls.size() ? &R.Calls[I] : nullptr;
    if (const auto Why = Unmet(E, C)) Out.push_back(CallName(I, Count) + *Why);
  }
  return Out;
}

}  // namespace scenario
