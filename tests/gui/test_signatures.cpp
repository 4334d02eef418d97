// The port and CAN signature tables, as one table of signatures and the
// name and kind that each table gives them, and one of the model and the
// firmware version that both give.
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

// The model and the firmware version of every row, in both tables.
struct IdentityCase {
    QByteArray signature;
    bool onPort;          // false: the port table has no such row
    const char* model;    // nullptr: an unknown device
    const char* version;  // nullptr: none
};

void PrintTo(const IdentityCase& c, std::ostream* os)
{
    *os << '"' << c.signature.toStdString() << '"';
}

const IdentityCase IDENTITY_CASES[] = {
    {"KB2", true, "kb2", NONE},
    {"KB2 3.07", true, "kb2", "3.07"},
    {"KB3 4.12", true, "kb3", "4.12"},
    {"Veltrinode 3.1.4", true, "vln", "3.1.4"},
    // Rows 4 and 5 are one model; the prefix's own number is not the version.
    {"VeltrinodeM  0.0.12", true, "orbo-can-thm", NONE},
    {"VeltrinodeM  0.0.12b", true, "orbo-can-thm", NONE},
    {"KB Ext_CANTHM 1.05", true, "orbo-can-thm", "1.05"},
    {"VeltrinodeM  0.0.13", true, "zyra4", NONE},
    {"Veltr Bootloadr 1.3", true, "vln-bootloader", NONE},
    {"Veltr Bootloadr 1.4 2.0", true, "orbo-can-thm-bootloader", "2.0"},
    {"VeltrinodeT 1.4.2", true, "picovln", "1.4.2"},
    {"Veltr Bootloadr 1.6", true, "picovln-bootloader", NONE},
    {"Veltr Bootloadr 1.8", true, "can-qx-bootloader", NONE},
    {"VeltrinodeM  0.2", true, "can-qx", NONE},
    // Only what follows the prefix counts.
    {"VeltrinodeM  0.2.3", true, "can-qx", ".3"},
    {"KWZgauge2.1", true, "kwz-cangauge", "2.1"},
    // Rows 14 and 15 are one model.
    {"VeltrinodeU 3.0", true, "lnk-can", "3.0"},
    {"LNK_CAN 2.3", true, "lnk-can", "2.3"},
    {"LNK_CAN v2", true, "lnk-can", NONE},
    {"LNK2C  1.0", true, "lnk-can-bootloader", "1.0"},
    {"Gearo", true, "gearo", NONE},
    // Up to the first character that is neither a digit nor a dot.
    {"Gearo 5.2-rc1", true, "gearo", "5.2"},
    {QByteArray("KB3 4.1\0" "2", 9), true, "kb3", "4.1"},
    {"KB3 ", true, "kb3", NONE},
    {"VeltrinodeA  0.2.10", false, "ultrasentry", "0.2.10"},
    {"Veltr Bootloadr 1.7", false, "ultrasentry-bootloader", NONE},
    {"Veltr Bootloadr 1.7 .9", false, "ultrasentry-bootloader", ".9"},
    {"Zorg 1.0", false, NONE, NONE},
    {"", false, NONE, NONE},
};

class SignatureIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SignatureIdentity, ModelAndFirmwareVersion)
{
    const IdentityCase& c = GetParam();
    const auto version_of = [](const SignatureMatch& m) {
        return m.firmwareVersion ? std::optional<std::string>(m.firmwareVersion->toStdString()) : std::nullopt;
    };
    const std::optional<std::string> expectedVersion =
        c.version ? std::optional<std::string>(c.version) : std::nullopt;

    const SignatureMatch can = lookup_can_signature(c.signature);
    EXPECT_EQ(can.model.toStdString(), c.model ? c.model : "");
    EXPECT_EQ(version_of(can), expectedVersion);

    const std::optional<SignatureMatch> port = lookup_port_signature(c.signature);
    ASSERT_EQ(port.has_value(), c.onPort);
    if (port) {
        // The same model on a port and on a bus, whatever either table calls it.
        EXPECT_EQ(port->model.toStdString(), c.model);
        EXPECT_EQ(version_of(*port), expectedVersion);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignatureIdentity, ::testing::ValuesIn(IDENTITY_CASES));

// A model id is what a script types: lower-case letters, digits and dashes.
TEST(SignatureIdentity, ModelsAreLowerCaseIds)
{
    for (const SignatureCase& c : CASES) {
        const QString model = lookup_can_signature(c.signature).model;
        for (const QChar ch : model)
            EXPECT_TRUE((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || ch.isDigit() || ch == QLatin1Char('-'))
                << model.toStdString();
        // A known device always has one, an unknown one never.
        EXPECT_EQ(model.isEmpty(), std::string(c.canName) == UNKNOWN) << c.signature.toStdString();
    }
}

} // namespace
