// The two signature tables that name a module and give its kind: one for
// the module on a serial port itself, one for modules behind a CAN host.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Module kinds 0..11. The kind decides which actions a row offers and
// whether the scan asks a port module for its link mode.
enum ModuleKind : quint8 {
    KIND_NONE = 0,                  // no actions
    KIND_VLN = 1,
    KIND_PICOVLN = 2,
    KIND_ORBO = 3,
    KIND_ZYRA4 = 4,
    KIND_LNK_CAN = 5,               // the USB-to-CAN adapter on its own port
    KIND_VLN_BOOT = 6,
    KIND_PICOVLN_BOOT = 7,
    KIND_BOOT = 8,                  // Orbo CAN-THM+ and CAN-QX bootloaders
    KIND_ULTRASENTRY = 9,
    KIND_ULTRASENTRY_BOOT = 10,
    KIND_CANQX = 11,
};

// The bootloaders of port modules: they offer only a firmware upgrade and
// are not asked for their link mode.
constexpr bool is_port_bootloader(quint8 kind)
{
    return kind == KIND_VLN_BOOT || kind == KIND_PICOVLN_BOOT || kind == KIND_BOOT;
}

struct SignatureMatch {
    QString name;
    quint8 kind = KIND_NONE;
    // The device family, a stable id for scripts ("kb3", "lnk-can"): the
    // same in both tables and never changed with the wording of a name.
    // Empty for an unknown device.
    QString model{};
    // What the signature carries after the row's prefix: spaces skipped,
    // then the digits and dots up to the first other character ("4.12"
    // from "KB3 4.12"); none when nothing of the kind follows.
    std::optional<QString> firmwareVersion{};
};

// Matching is byte-wise and case-sensitive: a row matches when the
// signature begins with the row's whole prefix; the first matching row wins.
// The signature is the reply up to its first NUL byte.
std::optional<SignatureMatch> lookup_port_signature(const QByteArray& signature);
// Never fails: "Unknown device" with kind 0 when no row matches.
SignatureMatch lookup_can_signature(const QByteArray& signature);
