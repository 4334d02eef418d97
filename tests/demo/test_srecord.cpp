// The S-record checks of the stand-in firmware loader.
#include "srecord.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// A case's name as a test name: letters and digits, the rest '_'.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string n = info.param.name;
    // "data, 16-bit address" becomes "data__16_bit_address". GoogleTest wants the names within a
    // suite unique, so two cases must not differ in punctuation alone.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

struct RecordCase {
    const char* name;
    const char* line;
    bool ok;
    const char* why;  // the reason when not ok
    int type;
    // For the count record S5 this holds the count: S5030003F9 gives 3 and no data.
    unsigned long address;
    // The byte count less address and checksum: the header's 0F is 15, less 2 and 1, which leaves
    // 12.
    std::size_t dataSize;
};

// A bad row should break one rule only, or another check may answer first. S9040000FB has the
// right checksum for its bytes (04 gives FB), so only the count, 4 where 3 bytes follow, is wrong.
const RecordCase RECORD_CASES[] = {
    {"header", "S00F000068656C6C6F202020202000003C", true, "", 0, 0x0000, 12},
    {"data, 16-bit address", "S1130000285F245F2212226A000424290008237C2A", true, "", 1, 0x0000, 16},
    {"data, 24-bit address", "S20801000000010203F0", true, "", 2, 0x010000, 4},
    {"data, 32-bit address", "S30900001000DEADBEEFAE", true, "", 3, 0x00001000, 4},
    {"count", "S5030003F9", true, "", 5, 0x0003, 0},
    {"end, 16-bit address", "S9030000FC", true, "", 9, 0x0000, 0},
    {"lower-case hex", "S9030000fc", true, "", 9, 0x0000, 0},
    {"CR line end", "S9030000FC\r", true, "", 9, 0x0000, 0},
    {"bad checksum", "S9030000FD", false, "bad checksum", 0, 0, 0},
    {"checksum of another record", "S1130000285F245F2212226A000424290008237C2B", false, "bad checksum", 0, 0, 0},
    {"count too large", "S9040000FB", false, "byte count does not match the record's length", 0, 0, 0},
    {"count too small", "S102000001FC", false, "byte count does not match the record's length", 0, 0, 0},
    {"odd digits", "S9030000F", false, "odd number of hex digits", 0, 0, 0},
    {"not hex", "S90300G0FC", false, "not a hex digit", 0, 0, 0},
    {"reserved type S4", "S4030000FC", false, "unknown record type", 0, 0, 0},
    {"no type", "S", false, "not an S-record", 0, 0, 0},
    {"not an S-record", ":0300300002337A1E", false, "not an S-record", 0, 0, 0},
    {"no address", "S301FE", false, "record too short", 0, 0, 0},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, ChecksFormAndChecksum)
{
    const RecordCase& c = GetParam();
    srec::Record r;
    std::string why;
    ASSERT_EQ(srec::parse_record(c.line, &r, &why), c.ok) << why;
    // A refused line is judged by its reason alone; the last three columns of such a row are never
    // compared.
    if (!c.ok) {
        EXPECT_EQ(why, c.why);
        return;
    }
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(r.data.size(), c.dataSize);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTest, ::testing::ValuesIn(RECORD_CASES),
                         case_name<RecordCase>);

struct TextCase {
    const char* name;
    const char* text;
    // 0 as soon as one line is bad, even when sound records come before it.
    std::size_t records;
    int errorLine;  // 0: sound
    const char* error;
};

const TextCase TEXT_CASES[] = {
    {"three records", "S00600004844521B\nS1060000010203F3\nS9030000FC\n", 3, 0, ""},
    {"blank lines and CRLF", "\r\nS00600004844521B\r\n\nS9030000FC", 2, 0, ""},
    {"empty file", "", 0, 0, "no S-records in the file"},
    {"only blank lines", "\n\n\r\n", 0, 0, "no S-records in the file"},
    {"bad record counted with blank lines", "S00600004844521B\n\nS1060000010203F4\nS9030000FC\n", 0, 3,
     "bad checksum"},
    {"first bad record wins", "S9030000FD\nS9\n", 0, 1, "bad checksum"},
};

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, ChecksEveryLine)
{
    const TextCase& c = GetParam();
    const srec::ParseResult result = srec::parse_text(c.text);
    EXPECT_EQ(result.records.size(), c.records);
    EXPECT_EQ(result.errorLine, c.errorLine);
    EXPECT_EQ(result.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Files, TextTest, ::testing::ValuesIn(TEXT_CASES),
                         case_name<TextCase>);

TEST(Checksum, IsOnesComplementOfTheLowByte)
{
    // The count and address bytes of S9030000FC: the sum is 03, its complement FC. The type digit
    // is not summed.
    EXPECT_EQ(srec::checksum({0x03, 0x00, 0x00}), 0xFC);
    EXPECT_EQ(srec::checksum({0xFF, 0xFF, 0x02}), 0xFF);  // 0x200: low byte 0
    // With nothing to add the sum is 0, and its complement is FF.
    EXPECT_EQ(srec::checksum({}), 0xFF);
}

}  // namespace
