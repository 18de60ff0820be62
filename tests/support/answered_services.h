// The workbench Foundation's services table with single services answered by a test,
// for as long as this object lives. For answers the stand-in Foundation never gives (a
// success with no file handle or no HOB list, a handle anywhere in memory). The
// Foundation's pointer to its table is pointed at a copy: the module still reaches it
// through the same EFI_PEI_SERVICES **, from which the Foundation finds its state.
#pragma once

#include "tools/workbench/workbench.h"

namespace bench {

class AnsweredServices {
 public:
  explicit AnsweredServices(Workbench &Bench)
      : Pointer(*Bench.PeiServices()), Saved(Pointer),
        Table(*Saved) {
    Pointer = &Table;
  }
  ~AnsweredServices() { Pointer = Saved; }
  AnsweredServices(const AnsweredServices &) = delete;
  AnsweredServices &operator=(const AnsweredServices &) = delete;

  EFI_PEI_SERVICES &Services() { return Table; }

 private:
  const EFI_PEI_SERVICES *&Pointer;
  const EFI_PEI_SERVICES *Saved;
  EFI_PEI_SERVICES Table;
};

}  // namespace bench
