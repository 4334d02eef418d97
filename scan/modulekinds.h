// The names of the module kinds (signatures.h), for readers of a report
// who should not have to know the numbers.
#pragma once

#include <QtGlobal>

// "none", "vln", "picovln", ... for kinds 0..11; nullptr for any other
// number. The names never change once given.
const char* module_kind_name(quint8 kind);
