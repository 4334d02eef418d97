// A simulated module's answers.
#include "module.h"

#include "link/commands.h"
#include "link/frame.h"

#include <algorithm>

namespace sim::detail {

namespace {

Bytes with_nul(const std::string& text)
{
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

}  // namespace

std::optional<Bytes> query_reply(const Port& port, char letter)
{
    // A reply that is set but empty still counts as an answer: 'Q' and 'S' then send a lone NUL.
    // Only an unset one falls through to nullopt.
    switch (letter) {
    case 'Q':
        if (port.q)
            return with_nul(*port.q);
        break;
    case 'S':
        if (port.s)
            return with_nul(*port.s);
        break;
    case 'F':
        if (port.f)
            return Bytes(port.f->begin(), port.f->end());
        break;
    case 'I':
        if (port.id)
            return Bytes{*port.id};
        break;
    }
    return std::nullopt;
}

ModuleReply module_reply(Module& module, const Command& c, bool framedMode)
{
    ModuleReply r;
    if (c.letter == 'r') {
        // find() rather than [], so that reading an unknown table does not create it; the answer
        // is then all zeros.
        const auto tab = module.tables.find(c.table);
        Bytes data(c.count, 0);
        // Reading 5 bytes at offset 2 of a 4-byte table gives 2 stored bytes and 3 zeros.
        if (tab != module.tables.end())
            for (std::size_t i = 0; i < c.count && c.offset + i < tab->second.size(); ++i)
                data[i] = tab->second[c.offset + i];
        if (!framedMode) {
            r.bytes = std::move(data);
        } else if (data.size() + 1 > FRAME_MAX_PAYLOAD) {
            r.bytes = framed({0x81});
            r.note = "read too long for a frame";
        } else {
            data.insert(data.begin(), 0x00);
            r.bytes = framed(data);
        }
    } else if (c.letter == 'w' || c.letter == 'x') {
        // The first write to a table creates it.
        Bytes& tab = module.tables[c.table];
        // The table must grow before the copy, which would otherwise run past its end. It never
        // shrinks: 4 bytes at offset 6 make an empty table 10 long, with zeros in the gap.
        if (tab.size() < static_cast<std::size_t>(c.offset) + c.data.size())
            tab.resize(static_cast<std::size_t>(c.offset) + c.data.size(), 0);
        std::copy(c.data.begin(), c.data.end(), tab.begin() + c.offset);
        r.bytes = framedMode ? framed({STATUS_WRITE_OK}) : Bytes{STATUS_WRITE_OK};
    } else {  // 'b'
        r.bytes = framedMode ? framed({module.burnStatus}) : Bytes{module.burnStatus};
    }
    return r;
}

}  // namespace sim::detail
