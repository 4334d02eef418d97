// The port and CAN signature tables, as one table of signatures and the
// name and kind that each table gives them.
#include "signatures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SignatureCase {
    QByteArray signature;
    const char* portName;  // nullptr: the port table has no match
    int portKind;
    const char* canName;
    int canKind;
};

void PrintTo(const SignatureCase& c, std::ostream* os)
{
    *os << '"' << c.signature.toStdString() << '"';
}

const char* const UNKNOWN = "Unknown device";
const char* const NONE = nullptr;

const SignatureCase CASES[] = {
    // Every row's prefix on its own.
    {"KB2", "KB2", 0, "KB2/nK/nKM", 0},
    {"KB3", "KB3", 0, "KB3/Max/Plus", 0},
    {"Veltrinode ", "Vln", 1, "Vln/CAN-THM+", 1},
    {"VeltrinodeM  0.0.12", "Orbo CAN-THM+", 3, "Orbo CAN-THM+", 3},
    {"KB Ext_CANTHM", "Orbo CAN-THM+", 3, "Orbo CAN-THM+", 3},
    {"VeltrinodeM  0.0.13", "Zyra4", 4, "Zyra4", 4},
    {"Veltr Bootloadr 1.3", "Vln (Bootloader)", 6, "Vln (Bootloader)", 6},
    {"Veltr Bootloadr 1.4", "Orbo CAN-THM+ (Bootloader)", 8, "Orbo CAN-THM+ (Bootloader)", 8},
    {"VeltrinodeT", "PicoVln", 2, "PicoVln", 2},
    {"Veltr Bootloadr 1.6", "PicoVln (Bootloader)", 7, "PicoVln (Bootloader)", 7},
    {"Veltr Bootloadr 1.8", "CAN-QX (Bootloader)", 8, "CAN-QX (Bootloader)", 8},
    {"VeltrinodeM  0.2", "CAN-QX", 11, "CAN-QX", 11},
    {"KWZgauge", "KWZ CANgauge", 0, "KWZ CANgauge", 0},
    {"VeltrinodeU", "LNK-CAN", 5, "LNK-CAN", 0},
    {"LNK_CAN", "LNK-CAN", 5, "LNK-CAN", 0},
    {"LNK2C", "LNK-CAN (Bootloader)", 0, "LNK-CAN (Bootloader)", 0},
    {"Gearo", "Gearo Controller", 0, "Gearo Controller", 0},
    {"VeltrinodeA", NONE, 0, "Ultrasentry", 9},
    {"Veltr Bootloadr 1.7", NONE, 0, "Ultrasentry (Bootloader)", 10},

    // Text after the prefix does not matter.
    {"KB3 2.41", "KB3", 0, "KB3/Max/Plus", 0},
    {"Veltrinode 1.27", "Vln", 1, "Vln/CAN-THM+", 1},
    {"VeltrinodeM  0.0.12b", "Orbo CAN-THM+", 3, "Orbo CAN-THM+", 3},
    {"VeltrinodeM  0.2.7", "CAN-QX", 11, "CAN-QX", 11},
    {"VeltrinodeU 3.0", "LNK-CAN", 5, "LNK-CAN", 0},
    {"LNK_CAN v2", "LNK-CAN", 5, "LNK-CAN", 0},
    {"VeltrinodeA 1.10", NONE, 0, "Ultrasentry", 9},
    {"Veltr Bootloadr 1.7.1", NONE, 0, "Ultrasentry (Bootloader)", 10},
    // "KB Ext..." starts with the letters KB, but its third byte is a space.
    {"KB Ext_CANTHM 1.0", "Orbo CAN-THM+", 3, "Orbo CAN-THM+", 3},
    // Bytes after a NUL are not part of the match once it is made.
    {QByteArray("KB2\0junk", 8), "KB2", 0, "KB2/nK/nKM", 0},

    // The whole prefix must be there.
    {"Veltrinode", NONE, 0, UNKNOWN, 0},
    {"Veltrinode1.27", NONE, 0, UNKNOWN, 0},
    {"KB", NONE, 0, UNKNOWN, 0},
    {"VeltrinodeM 0.0.12", NONE, 0, UNKNOWN, 0},
    {"VeltrinodeM  0.0.14", NONE, 0, UNKNOWN, 0},
    {"VeltrinodeM  0.", NONE, 0, UNKNOWN, 0},
    {"Veltr Bootloader 1.7", NONE, 0, UNKNOWN, 0},
    {"Veltr Bootloadr 1.5", NONE, 0, UNKNOWN, 0},
    {QByteArray("KB\0" "3", 4), NONE, 0, UNKNOWN, 0},
    // Case-sensitive: the prefixes in lower case match nothing.
    {"kb2", NONE, 0, UNKNOWN, 0},
    {"kb3", NONE, 0, UNKNOWN, 0},
    {"veltrinode 1.0", NONE, 0, UNKNOWN, 0},
    {"lnk_can", NONE, 0, UNKNOWN, 0},
    {"gearo", NONE, 0, UNKNOWN, 0},
    {"veltrinodea", NONE, 0, UNKNOWN, 0},
    {"", NONE, 0, UNKNOWN, 0},
    {" KB2", NONE, 0, UNKNOWN, 0},
};

class SignatureTables : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTables, NameAndKind)
{
    const SignatureCase& c = GetParam();

    const std::optional<SignatureMatch> port = lookup_port_signature(c.signature);
    if (c.portName) {
        ASSERT_TRUE(port.has_value());
        EXPECT_EQ(port->name.toStdString(), c.portName);
        EXPECT_EQ(port->kind, c.portKind);
    } else {
        EXPECT_FALSE(port.has_value()) << "port table gave " << port->name.toStdString();
    }

    const SignatureMatch can = lookup_can_signature(c.signature);
    EXPECT_EQ(can.name.toStdString(), c.canName);
    EXPECT_EQ(can.kind, c.canKind);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignatureTables, ::testing::ValuesIn(CASES));

} // namespace
