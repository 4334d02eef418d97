// The port and CAN signature tables and their lookups.
#include "signatures.h"

#include <cstddef>
#include <cstring>

namespace {

struct SignatureRow {
    const char* prefix;
    const char* name;
    quint8 kind;
    const char* model;  // one id per device family, the same in both tables
};

// Rows are tried from the top and the first match wins, so the order is
// part of the data.
constexpr SignatureRow PORT_TABLE[] = {
    {"KB2", "KB2", KIND_NONE, "kb2"},
    {"KB3", "KB3", KIND_NONE, "kb3"},
    {"Veltrinode ", "Vln", KIND_VLN, "vln"},
    {"VeltrinodeM  0.0.12", "Orbo CAN-THM+", KIND_ORBO, "orbo-can-thm"},
    {"KB Ext_CANTHM", "Orbo CAN-THM+", KIND_ORBO, "orbo-can-thm"},
    {"VeltrinodeM  0.0.13", "Zyra4", KIND_ZYRA4, "zyra4"},
    {"Veltr Bootloadr 1.3", "Vln (Bootloader)", KIND_VLN_BOOT, "vln-bootloader"},
    {"Veltr Bootloadr 1.4", "Orbo CAN-THM+ (Bootloader)", KIND_BOOT, "orbo-can-thm-bootloader"},
    {"VeltrinodeT", "PicoVln", KIND_PICOVLN, "picovln"},
    {"Veltr Bootloadr 1.6", "PicoVln (Bootloader)", KIND_PICOVLN_BOOT, "picovln-bootloader"},
    {"Veltr Bootloadr 1.8", "CAN-QX (Bootloader)", KIND_BOOT, "can-qx-bootloader"},
    {"VeltrinodeM  0.2", "CAN-QX", KIND_CANQX, "can-qx"},
    {"KWZgauge", "KWZ CANgauge", KIND_NONE, "kwz-cangauge"},
    {"VeltrinodeU", "LNK-CAN", KIND_LNK_CAN, "lnk-can"},
    {"LNK_CAN", "LNK-CAN", KIND_LNK_CAN, "lnk-can"},
    {"LNK2C", "LNK-CAN (Bootloader)", KIND_NONE, "lnk-can-bootloader"},
    {"Gearo", "Gearo Controller", KIND_NONE, "gearo"},
};

// On a CAN bus the hosts carry their family names, the USB-to-CAN adapter
// has no actions, and the Ultrasentry and its bootloader are known.
constexpr SignatureRow CAN_TABLE[] = {
    {"KB2", "KB2/nK/nKM", KIND_NONE, "kb2"},
    {"KB3", "KB3/Max/Plus", KIND_NONE, "kb3"},
    {"Veltrinode ", "Vln/CAN-THM+", KIND_VLN, "vln"},
    {"VeltrinodeM  0.0.12", "Orbo CAN-THM+", KIND_ORBO, "orbo-can-thm"},
    {"KB Ext_CANTHM", "Orbo CAN-THM+", KIND_ORBO, "orbo-can-thm"},
    {"VeltrinodeM  0.0.13", "Zyra4", KIND_ZYRA4, "zyra4"},
    {"Veltr Bootloadr 1.3", "Vln (Bootloader)", KIND_VLN_BOOT, "vln-bootloader"},
    {"Veltr Bootloadr 1.4", "Orbo CAN-THM+ (Bootloader)", KIND_BOOT, "orbo-can-thm-bootloader"},
    {"VeltrinodeT", "PicoVln", KIND_PICOVLN, "picovln"},
    {"Veltr Bootloadr 1.6", "PicoVln (Bootloader)", KIND_PICOVLN_BOOT, "picovln-bootloader"},
    {"Veltr Bootloadr 1.8", "CAN-QX (Bootloader)", KIND_BOOT, "can-qx-bootloader"},
    {"VeltrinodeM  0.2", "CAN-QX", KIND_CANQX, "can-qx"},
    {"KWZgauge", "KWZ CANgauge", KIND_NONE, "kwz-cangauge"},
    {"VeltrinodeU", "LNK-CAN", KIND_NONE, "lnk-can"},
    {"LNK_CAN", "LNK-CAN", KIND_NONE, "lnk-can"},
    {"LNK2C", "LNK-CAN (Bootloader)", KIND_NONE, "lnk-can-bootloader"},
    {"Gearo", "Gearo Controller", KIND_NONE, "gearo"},
    {"VeltrinodeA", "Ultrasentry", KIND_ULTRASENTRY, "ultrasentry"},
    {"Veltr Bootloadr 1.7", "Ultrasentry (Bootloader)", KIND_ULTRASENTRY_BOOT, "ultrasentry-bootloader"},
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

// The version after the prefix: spaces skipped, then digits and dots. Only
// what follows the prefix counts, also where the prefix itself holds the
// number that tells its row apart ("Veltr Bootloadr 1.8").
std::optional<QString> version_after(const QByteArray& signature, std::size_t prefixLength)
{
    int start = static_cast<int>(prefixLength);
    while (start < signature.size() && signature.at(start) == ' ')
        ++start;
    int end = start;
    while (end < signature.size() && ((signature.at(end) >= '0' && signature.at(end) <= '9') || signature.at(end) == '.'))
        ++end;
    if (end == start)
        return std::nullopt;
    return QString::fromLatin1(signature.constData() + start, end - start);
}

SignatureMatch match_of(const SignatureRow& row, const QByteArray& signature)
{
    return SignatureMatch{QString::fromLatin1(row.name), row.kind, QString::fromLatin1(row.model),
                          version_after(signature, std::strlen(row.prefix))};
}

} // namespace

std::optional<SignatureMatch> lookup_port_signature(const QByteArray& signature)
{
    const SignatureRow* row = find_row(PORT_TABLE, signature);
    if (!row)
        return std::nullopt;
    return match_of(*row, signature);
}

SignatureMatch lookup_can_signature(const QByteArray& signature)
{
    const SignatureRow* row = find_row(CAN_TABLE, signature);
    if (!row)
        return SignatureMatch{QStringLiteral("Unknown device"), KIND_NONE, QString(), std::nullopt};
    return match_of(*row, signature);
}
