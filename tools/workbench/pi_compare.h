// Comparison and printing of PI values in tests: GoogleTest shows a failing GUID in
// registry form and a status by its value.
#pragma once

#include <ostream>
#include <string>

#include "pei/pi_types.h"

bool operator==(const EFI_GUID &A, const EFI_GUID &B);
std::string GuidText(const EFI_GUID &Guid);
void PrintTo(const EFI_GUID &Guid, std::ostream *Out);
