/*
 * Turns S-record text into typed records and rejects the whole text at its first bad line.
 * parse_text cuts the text into lines and passes each non-empty one to parse_record, which decodes
 * the hex pairs into bytes before it tests length, byte count and checksum. A failure comes back
 * as a short message, and no state is kept between calls.
 */
#include "srecord.h"

#include <sstream>

namespace srec {

namespace {

// Address bytes by record type; 0 marks a type that does not exist (S4).
constexpr std::size_t ADDRESS_BYTES[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

}  // namespace

unsigned char checksum(const std::vector<unsigned char>& count_address_data)
{
    unsigned sum = 0;
    for (unsigned char b : count_address_data)
        sum += b;
    // Records with count 03 and address 0000 sum to 3, whose inverted low byte is FC.
    return static_cast<unsigned char>(~sum & 0xFF);
}

bool parse_record(const std::string& raw, Record* out, std::string* why)
{
    std::string line = raw;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() < 2 || line[0] != 'S')
        return fail(why, "not an S-record");
    const int type = line[1] - '0';
    // The range test must come first, because it guards the table index.
    if (type < 0 || type > 9 || ADDRESS_BYTES[type] == 0)
        return fail(why, "unknown record type");
    const std::string hex = line.substr(2);
    if (hex.size() % 2 != 0)
        return fail(why, "odd number of hex digits");
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return fail(why, "not a hex digit");
        bytes.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    const std::size_t addressBytes = ADDRESS_BYTES[type];
    // Count byte, address, checksum at the least.
    if (bytes.size() < 1 + addressBytes + 1)
        return fail(why, "record too short");
    // The count covers everything after itself: a count of 5 needs six decoded bytes.
    if (bytes[0] != bytes.size() - 1)
        return fail(why, "byte count does not match the record's length");
    const unsigned char expected = checksum(std::vector<unsigned char>(bytes.begin(), bytes.end() - 1));
    if (bytes.back() != expected)
        return fail(why, "bad checksum");

    Record r;
    r.type = type;
    // The high byte comes first: 12 then 34 gives 0x1234.
    for (std::size_t i = 0; i < addressBytes; ++i)
        r.address = (r.address << 8) | bytes[1 + i];
    r.data.assign(bytes.begin() + 1 + static_cast<std::ptrdiff_t>(addressBytes), bytes.end() - 1);
    // Reached only after every check, so a failed call leaves the caller's record untouched.
    if (out)
        *out = std::move(r);
    return true;
}

ParseResult parse_text(const std::string& text)
{
    ParseResult result;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before the skip, so blank lines keep errorLine in step with the file.
        ++number;
        if (line.empty() || line == "\r")
            continue;
        Record r;
        std::string why;
        if (!parse_record(line, &r, &why)) {
            result.records.clear();
            result.error = why;
            result.errorLine = number;
            return result;
        }
        result.records.push_back(std::move(r));
    }
    // errorLine stays 0 here, since no single line is to blame.
    if (result.records.empty())
        result.error = "no S-records in the file";
    return result;
}

}  // namespace srec
