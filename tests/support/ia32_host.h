// Included first in every test: the workbench must run the target's data model.
#pragma once
static_assert(sizeof(void *) == 4, "the host workbench must be an IA-32 (-m32) build");
