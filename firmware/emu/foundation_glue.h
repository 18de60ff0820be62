// Starts the stand-in PEI Foundation for the emulated machine: state block, HOB list and
// IDT cell in the image's RAM, the boot firmware volume in flash, the scenario's
// variables, the FV_NETWORK PCD and the PCH configuration table the platform publishes.
#pragma once

#include "firmware/emu/scenario.h"

// The EFI_PEI_SERVICES ** of the started Foundation (the IDT is loaded, so the module
// finds it too), or NULL when it could not start.
const EFI_PEI_SERVICES **StartFoundation(EMU_RAM *Ram, const EMU_SCENARIO *Scenario);
