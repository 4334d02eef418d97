/*
 * Finds the name of a module kind by searching a table of kind and name pairs.
 */
#include "modulekinds.h"

#include "signatures.h"

namespace {

struct KindName {
    quint8 kind;
    const char* name;
};

// Each entry carries its own kind, so the lookup doesn't depend on the order here. A kind without
// an entry yields nullptr, which callers must check for.
const KindName KIND_NAMES[] = {
    {KIND_NONE, "none"},
    {KIND_VLN, "vln"},
    {KIND_PICOVLN, "picovln"},
    {KIND_ORBO, "orbo-can-thm"},
    {KIND_ZYRA4, "zyra4"},
    {KIND_LNK_CAN, "lnk-can"},
    {KIND_VLN_BOOT, "vln-bootloader"},
    {KIND_PICOVLN_BOOT, "picovln-bootloader"},
    {KIND_BOOT, "orbo-can-qx-bootloader"},
    {KIND_ULTRASENTRY, "ultrasentry"},
    {KIND_ULTRASENTRY_BOOT, "ultrasentry-bootloader"},
    {KIND_CANQX, "can-qx"},
};

}  // namespace

const char* module_kind_name(quint8 kind)
{
    for (const KindName& k : KIND_NAMES)
        if (k.kind == kind)
            return k.name;
    return nullptr;
}
