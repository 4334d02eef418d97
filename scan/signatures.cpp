// The port and CAN signature tables and their lookups.
#include "signatures.h"

#include <cstddef>
#include <cstring>

namespace {

struct SignatureRow {
    const char* prefix;
    const char* name;
    quint8 kind;
};

// Rows are tried from the top and the first match wins, so the order is
// part of the data.
constexpr SignatureRow PORT_TABLE[] = {
    {"KB2", "KB2", KIND_NONE},
    {"KB3", "KB3", KIND_NONE},
    {"Veltrinode ", "Vln", KIND_VLN},
    {"VeltrinodeM  0.0.12", "Orbo CAN-THM+", KIND_ORBO},
    {"KB Ext_CANTHM", "Orbo CAN-THM+", KIND_ORBO},
    {"VeltrinodeM  0.0.13", "Zyra4", KIND_ZYRA4},
    {"Veltr Bootloadr 1.3", "Vln (Bootloader)", KIND_VLN_BOOT},
    {"Veltr Bootloadr 1.4", "Orbo CAN-THM+ (Bootloader)", KIND_BOOT},
    {"VeltrinodeT", "PicoVln", KIND_PICOVLN},
    {"Veltr Bootloadr 1.6", "PicoVln (Bootloader)", KIND_PICOVLN_BOOT},
    {"Veltr Bootloadr 1.8", "CAN-QX (Bootloader)", KIND_BOOT},
    {"VeltrinodeM  0.2", "CAN-QX", KIND_CANQX},
    {"KWZgauge", "KWZ CANgauge", KIND_NONE},
    {"VeltrinodeU", "LNK-CAN", KIND_LNK_CAN},
    {"LNK_CAN", "LNK-CAN", KIND_LNK_CAN},
    {"LNK2C", "LNK-CAN (Bootloader)", KIND_NONE},
    {"Gearo", "Gearo Controller", KIND_NONE},
};

// On a CAN bus the hosts carry their family names, the USB-to-CAN adapter
// has no actions, and the Ultrasentry and its bootloader are known.
constexpr SignatureRow CAN_TABLE[] = {
    {"KB2", "KB2/nK/nKM", KIND_NONE},
    {"KB3", "KB3/Max/Plus", KIND_NONE},
    {"Veltrinode ", "Vln/CAN-THM+", KIND_VLN},
    {"VeltrinodeM  0.0.12", "Orbo CAN-THM+", KIND_ORBO},
    {"KB Ext_CANTHM", "Orbo CAN-THM+", KIND_ORBO},
    {"VeltrinodeM  0.0.13", "Zyra4", KIND_ZYRA4},
    {"Veltr Bootloadr 1.3", "Vln (Bootloader)", KIND_VLN_BOOT},
    {"Veltr Bootloadr 1.4", "Orbo CAN-THM+ (Bootloader)", KIND_BOOT},
    {"VeltrinodeT", "PicoVln", KIND_PICOVLN},
    {"Veltr Bootloadr 1.6", "PicoVln (Bootloader)", KIND_PICOVLN_BOOT},
    {"Veltr Bootloadr 1.8", "CAN-QX (Bootloader)", KIND_BOOT},
    {"VeltrinodeM  0.2", "CAN-QX", KIND_CANQX},
    {"KWZgauge", "KWZ CANgauge", KIND_NONE},
    {"VeltrinodeU", "LNK-CAN", KIND_NONE},
    {"LNK_CAN", "LNK-CAN", KIND_NONE},
    {"LNK2C", "LNK-CAN (Bootloader)", KIND_NONE},
    {"Gearo", "Gearo Controller", KIND_NONE},
    {"VeltrinodeA", "Ultrasentry", KIND_ULTRASENTRY},
    {"Veltr Bootloadr 1.7", "Ultrasentry (Bootloader)", KIND_ULTRASENTRY_BOOT},
};

// A row matches when the signature begins with all bytes of its prefix; a
// shorter signature never matches.
template <std::size_t N>
const SignatureRow* find_row(const SignatureRow (&table)[N], const QByteArray& signature)
{
    for (const SignatureRow& row : table) {
        const std::size_t length = std::strlen(row.prefix);
        if (static_cast<std::size_t>(signature.size()) >= length
            && std::memcmp(signature.constData(), row.prefix, length) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<SignatureMatch> lookup_port_signature(const QByteArray& signature)
{
    const SignatureRow* row = find_row(PORT_TABLE, signature);
    if (!row)
        return std::nullopt;
    return SignatureMatch{QString::fromLatin1(row->name), row->kind};
}

SignatureMatch lookup_can_signature(const QByteArray& signature)
{
    const SignatureRow* row = find_row(CAN_TABLE, signature);
    if (!row)
        return SignatureMatch{QStringLiteral("Unknown device"), KIND_NONE};
    return SignatureMatch{QString::fromLatin1(row->name), row->kind};
}
